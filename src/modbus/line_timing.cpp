/*
 * Uses a given time-out unchanged, or derives one from the wire timing.
 */
#include "modbus/line_timing.h"

namespace tlx::modbus {

std::chrono::milliseconds responseTimeout(const line::WireTiming& timing, int requestLength,
                                          int replyLength,
                                          std::optional<std::chrono::milliseconds> given) {
    if (given)
        return *given;
    const auto wire = timing.character * (requestLength + replyLength);
    // Rounded up to whole milliseconds: 19 characters of 1146 µs take 21.774 ms, so 22 before the
    // turnaround.
    return std::chrono::ceil<std::chrono::milliseconds>(wire) + timing.turnaround;
}

} // namespace tlx::modbus
