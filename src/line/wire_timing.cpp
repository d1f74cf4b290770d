#include "line/wire_timing.h"

#include <algorithm>

namespace tlx::line {
namespace {

constexpr qint64 MicrosecondsPerSecond = 1000000;
// Above this rate the gap no longer shrinks with the baud rate.
constexpr int FastestTimedBaud = 19200;
constexpr std::chrono::microseconds FastLineGap{1750};

} // namespace

std::chrono::duration<double, std::micro> wireTime(int baud, qint64 characters,
                                                   CharacterFormat format) {
    if (baud <= 0)
        return std::chrono::duration<double, std::micro>(0);
    // The bits times a million are exact in a double and the quotient is rounded once, far closer
    // than 1/baud to the exact one: its floor and ceiling are the exact quotient's.
    const qint64 bits = characters * format.bitsPerCharacter();
    return std::chrono::duration<double, std::micro>(
        static_cast<double>(bits * MicrosecondsPerSecond) / baud);
}

std::chrono::microseconds characterTime(int baud) {
    return std::chrono::ceil<std::chrono::microseconds>(
        wireTime(std::max(baud, 1), 1, RtuCharacter));
}

std::chrono::microseconds frameGap(int baud) {
    if (baud > FastestTimedBaud)
        return FastLineGap;
    // 3.5 characters in whole numbers, rounded down: at 9600 baud 1146 * 7 / 2 = 4011 µs.
    return characterTime(baud) * 7 / 2;
}

WireTiming serialTiming(int baud) {
    return {frameGap(baud), characterTime(baud), TurnaroundAllowance, frameGap(baud)};
}

WireTiming networkTiming(int baud) {
    return {std::chrono::microseconds(0), std::chrono::microseconds(0), NetworkResponseTimeout,
            frameGap(baud)};
}

WireTiming timingFor(const Endpoint& endpoint, int baud) {
    return endpoint.networked() ? networkTiming(baud) : serialTiming(baud);
}

} // namespace tlx::line
