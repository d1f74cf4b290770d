#pragma once

#include "line/endpoint.h"

#include <QtGlobal>

#include <chrono>

namespace tlx::line {

// How a character goes on the wire: a start bit, the data bits, a parity bit or none, the stop
// bits.
struct CharacterFormat {
    int dataBits = 8;
    bool parity = false;
    int stopBits = 1;

    constexpr int bitsPerCharacter() const { return 1 + dataBits + (parity ? 1 : 0) + stopBits; }
};

// How the ports are opened (platform::setEightNoneOne): 10 bits a character.
constexpr CharacterFormat EightNoneOne{8, false, 1};

// A Modbus RTU character: start, 8 data, parity or a second stop bit, stop. The engine's timings
// count its 11 bits whatever format the port is opened with, so that they never come out short.
constexpr CharacterFormat RtuCharacter{8, true, 1};

// The time the characters take on the wire at baud, unrounded: each caller rounds it the way its
// figure needs. None when the line has no baud rate (0).
std::chrono::duration<double, std::micro> wireTime(int baud, qint64 characters,
                                                   CharacterFormat format);

// One RtuCharacter, rounded up.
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
    // The silence after bytes that form no reply before they are judged: more may complete it.
    std::chrono::microseconds silence{0};
};

// A serial line at baud: the frame gap (before a request and after bytes that form no reply),
// 11-bit characters and TurnaroundAllowance.
WireTiming serialTiming(int baud);
// A connection to a server, which keeps its serial side's timing itself: no gap and no wire
// of ours, NetworkResponseTimeout for the server; bytes that form no reply wait for the frame
// gap of its serial side at baud, as they come from there.
WireTiming networkTiming(int baud);
// The timing of a line to the endpoint; baud counts on a serial line only.
WireTiming timingFor(const Endpoint& endpoint, int baud);

} // namespace tlx::line
