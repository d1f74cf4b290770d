#pragma once

#include "line/line.h"
#include "protocol/request_builder.h"

#include <QByteArray>

#include <chrono>
#include <optional>

namespace tlx::cli {

// What came back for one request, judged byte by byte rather than by the strict master, which
// skips whatever is not the reply.
struct ProbeResult {
    bool echo = false;  // the request itself came back first
    bool reply = false; // a whole reply (or an exception) to the request, CRC checked
    std::optional<quint8> exceptionCode; // when the reply is an exception
    QByteArray other;                    // bytes besides the echo that form no reply
    // From the request handed to the driver until the reply (not an exception) was whole.
    std::optional<std::chrono::microseconds> took;
};

enum class Listening {
    Throughout, // for the whole time given, so that whatever follows the reply is heard too
    UntilReply, // until the reply is whole, so that its time is all the probe takes
};

// Sends the request on the open line and listens for the given time, or until a stop is asked
// for.
ProbeResult probe(line::Line& line, const protocol::Request& request,
                  std::chrono::milliseconds listen, Listening listening = Listening::Throughout);

} // namespace tlx::cli
