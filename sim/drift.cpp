/*
 * Moves the temperature and humidity registers by one random step each, drawn from the caller's
 * engine. Temperature draws first; swapping the two calls would change every run that is repeated
 * from a seed.
 */
#include "drift.h"

#include <algorithm>

namespace tlx::sim {
namespace {

// Hundredths.
constexpr int TemperatureStep = 5;
constexpr int HumidityStep = 20;
constexpr int MinTemperature = -1000;
constexpr int MaxTemperature = 5000;
constexpr int MinHumidity = 500;
constexpr int MaxHumidity = 9500;

int walk(int value, int step, int low, int high, std::mt19937& engine) {
    const int next = value + std::uniform_int_distribution<int>(-step, step)(engine);
    // A start outside the band is left to come back on its own.
    if (next < low && next < value)
        return value;
    // At 4990 with a high of 5000, a draw of +15 gives 5005 and is refused, so the value stays
    // 4990.
    if (next > high && next > value)
        return value;
    return next;
}

} // namespace

void driftOneSecond(Registers& registers, std::mt19937& engine) {
    const int t = walk(signedWord(registers[Temperature]), TemperatureStep, MinTemperature,
                       MaxTemperature, engine);
    const int h = walk(registers[Humidity], HumidityStep, MinHumidity, MaxHumidity, engine);
    // Negative temperatures are kept as two's complement: -5 is stored as 65531.
    registers[Temperature] = static_cast<quint16>(static_cast<qint16>(t));
    registers[Humidity] = static_cast<quint16>(h);
}

} // namespace tlx::sim
