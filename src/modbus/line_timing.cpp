#include "modbus/line_timing.h"

#include <algorithm>

namespace tlx::modbus {
namespace {

constexpr long long BitsPerCharacter = 11;
constexpr long long MicrosecondsPerSecond = 1000000;
// Above this rate the gap no longer shrinks with the baud rate.
constexpr int FastestTimedBaud = 19200;
constexpr std::chrono::microseconds FastLineGap{1750};

} // namespace

std::chrono::microseconds characterTime(int baud) {
    const long long rate = std::max(baud, 1);
    return std::chrono::microseconds((BitsPerCharacter * MicrosecondsPerSecond + rate - 1) / rate);
}

std::chrono::microseconds frameGap(int baud) {
    if (baud > FastestTimedBaud)
        return FastLineGap;
    return characterTime(baud) * 7 / 2;
}

std::chrono::milliseconds responseTimeout(int baud, int requestLength, int replyLength) {
    const auto wire = characterTime(baud) * (requestLength + replyLength);
    return std::chrono::ceil<std::chrono::milliseconds>(wire) + TurnaroundAllowance;
}

} // namespace tlx::modbus
