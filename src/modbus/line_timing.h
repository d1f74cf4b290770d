#pragma once

#include "line/wire_timing.h"

#include <chrono>
#include <optional>

namespace tlx::modbus {

// How long the engine waits for a whole reply: the time-out given, else the wire time of request
// and reply plus the timing's turnaround. On a serial line about 190 ms at 2400 baud, 120 ms at
// 9600, 110 ms at 19200 for a three-register read; over the network NetworkResponseTimeout.
std::chrono::milliseconds
responseTimeout(const line::WireTiming& timing, int requestLength, int replyLength,
                std::optional<std::chrono::milliseconds> given = std::nullopt);

} // namespace tlx::modbus
