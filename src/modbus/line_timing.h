#pragma once

#include <chrono>

namespace tlx::modbus {

// A character on a Modbus RTU line counts 11 bits (start, 8 data, parity or a second stop bit,
// stop), whatever the framing; timings use that so they never come out short.
std::chrono::microseconds characterTime(int baud);

// Silence that separates two frames: 3.5 character times, fixed at 1750 µs above 19200 baud.
std::chrono::microseconds frameGap(int baud);

// Time the sensor may take to start answering once a request is on the wire. A sensor's
// processing and a USB adapter's latency timer (16 ms each way) both fit, with margin.
constexpr std::chrono::milliseconds TurnaroundAllowance{100};

// How long to wait for a whole reply: the wire time of request and reply plus the turnaround.
// About 190 ms at 2400 baud, 120 ms at 9600, 110 ms at 19200 for a three-register read.
std::chrono::milliseconds responseTimeout(int baud, int requestLength, int replyLength);

} // namespace tlx::modbus
