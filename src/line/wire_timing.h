#pragma once

#include "line/endpoint.h"

#include <chrono>

namespace tlx::line {

// A character on a Modbus RTU line counts 11 bits (start, 8 data, parity or a second stop bit,
// stop), whatever the framing; timings use that so they never come out short.
std::chrono::microseconds characterTime(int baud);

// Silence that separates two frames: 3.5 character times, fixed at 1750 µs above 19200 baud.
std::chrono::microseconds frameGap(int baud);

// Time the sensor may take to start answering once a request is on the wire. A sensor's
// processing and a USB adapter's latency timer (16 ms each way) both fit, with margin.
constexpr std::chrono::milliseconds TurnaroundAllowance{100};

// Over the network the reply also waits for the server: its own latency, its serial side's
// wire time and, for a gateway, its turn among other clients.
constexpr std::chrono::milliseconds NetworkResponseTimeout{1000};

// What a line's device means for the time of one exchange on it.
struct WireTiming {
    std::chrono::microseconds gap{0};        // the silence before a request
    std::chrono::microseconds character{0};  // one character on the device's own wire
    std::chrono::milliseconds turnaround{0}; // beyond the wire time, until a reply starts
};

// A serial line at baud: the frame gap, 11-bit characters and TurnaroundAllowance.
WireTiming serialTiming(int baud);
// A connection to a server, which keeps its serial side's timing itself: no gap and no wire
// of ours, NetworkResponseTimeout for the server.
WireTiming networkTiming();
// The timing of a line to the endpoint; baud counts on a serial line only.
WireTiming timingFor(const Endpoint& endpoint, int baud);

} // namespace tlx::line
