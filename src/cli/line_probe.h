#pragma once

#include "protocol/request_builder.h"

#include <QByteArray>
#include <QSerialPort>

#include <chrono>

namespace tlx::cli {

// What came back for one request, judged byte by byte rather than by the strict master, which
// skips whatever is not the reply.
struct ProbeResult {
    bool echo = false;  // the request itself came back first
    bool reply = false; // a whole reply (or an exception) to the request, CRC checked
    QByteArray other;   // bytes besides the echo that form no reply
};

// Sends the request on the open port and listens for the given time, or until a stop is asked
// for.
ProbeResult probe(QSerialPort& port, const protocol::Request& request,
                  std::chrono::milliseconds listen);

} // namespace tlx::cli
