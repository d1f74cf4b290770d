#pragma once

#include "protocol/request_builder.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace tlx::modbus {

enum class ReplyKind {
    Incomplete, // no whole frame yet
    Reply,      // the reply the request called for
    Exception,  // an exception reply to the request
    BadCrc,     // enough bytes for the reply, but no frame in them checks out
    Foreign,    // a whole frame with a good CRC, but another station's or function's
};

struct ReplyMatch {
    ReplyKind kind = ReplyKind::Incomplete;
    QByteArray frame;
    quint8 exceptionCode = 0;
};

// Looks for the reply to the request in the bytes received since it was sent. Bytes ahead of it
// (noise on the line) are skipped: a frame counts where its station, function code, length and
// CRC all fit the request.
ReplyMatch matchReply(const protocol::Request& request, const QByteArray& received);

} // namespace tlx::modbus
