#pragma once

#include "monitor/monitor_config.h"

#include <QString>

#include <chrono>

namespace tlx::monitor {

// The wire time of one read of the readings at baud: the frame gap, the request and the reply.
std::chrono::microseconds exchangeWireTime(int baud);

// The wire time of one round of a serial line at its baud rate while one of its stations is dead:
// every other station's read (frame gap, request and reply) and the dead station's first try and
// retries, each waiting its whole time-out.
std::chrono::microseconds worstRoundTime(const LineConfig& line);

// Why the line's stations cannot fit its interval, or an empty text. A line through a gateway or
// a serial device server is left alone: the wire behind it is not timed from here.
// settingsDir: where ports/comN live, as for the poller.
QString lineLoadWarning(const LineConfig& line, const QString& settingsDir);

} // namespace tlx::monitor
