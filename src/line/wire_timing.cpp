/*
 * Computes a line's timings in whole microseconds from its baud rate, with fixed values for
 * network endpoints.
 */
#include "line/wire_timing.h"

#include <algorithm>

namespace tlx::line {
namespace {

constexpr long long BitsPerCharacter = 11;
constexpr long long MicrosecondsPerSecond = 1000000;
// Above this rate the gap no longer shrinks with the baud rate.
constexpr int FastestTimedBaud = 19200;
constexpr std::chrono::microseconds FastLineGap{1750};

} // namespace

std::chrono::microseconds characterTime(int baud) {
    // A zero or negative rate counts as 1, which keeps the division defined.
    const long long rate = std::max(baud, 1);
    // Rounds up: 9600 baud gives 1145.83, so 1146 µs.
    return std::chrono::microseconds((BitsPerCharacter * MicrosecondsPerSecond + rate - 1) / rate);
}

std::chrono::microseconds frameGap(int baud) {
    if (baud > FastestTimedBaud)
        return FastLineGap;
    // 3.5 characters in whole numbers, rounded down: at 9600 baud 1146 * 7 / 2 = 4011 µs.
    return characterTime(baud) * 7 / 2;
}

WireTiming serialTiming(int baud) {
    return {frameGap(baud), characterTime(baud), TurnaroundAllowance};
}

WireTiming networkTiming() {
    return {std::chrono::microseconds(0), std::chrono::microseconds(0), NetworkResponseTimeout};
}

WireTiming timingFor(const Endpoint& endpoint, int baud) {
    return endpoint.networked() ? networkTiming() : serialTiming(baud);
}

} // namespace tlx::line
