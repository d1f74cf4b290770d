/*
 * Converts between hundredths and 16-bit register words, with separate decoders for two's
 * complement words and offsets, and fills a sensor's starting registers.
 */
#include "registers.h"

#include <algorithm>
#include <cmath>

namespace tlx::sim {

quint16 hundredthsWord(double value) {
    const double scaled = std::clamp(std::round(value * 100.0), -32768.0, 32767.0);
    return static_cast<quint16>(static_cast<qint16>(scaled));
}

int signedWord(quint16 word) {
    return static_cast<qint16>(word);
}

// 32768 reads as 32768 here but as -32768 in signedWord; 65535 gives -1 in both.
int offsetHundredths(quint16 word) {
    constexpr int HighestUp = 32768;
    return word <= HighestUp ? word : word - 65536;
}

Registers initialRegisters(double temperature, double humidity, quint16 illuminance) {
    Registers r{};
    r[Temperature] = hundredthsWord(temperature);
    r[Humidity] = hundredthsWord(humidity);
    r[Illuminance] = illuminance;
    r[LightScaling] = 10000;
    return r;
}

} // namespace tlx::sim
