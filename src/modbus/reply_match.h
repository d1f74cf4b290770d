#pragma once

#include "exchange/frame.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace tlx::modbus {

// The length of the reply a request calls for: 5 + 2n for a register read, the sensor's 6-byte
// write acknowledgement and address-read reply. An exception reply is shorter (5 bytes).
int expectedReplyLength(const Body& request);

// Whether a reply may come from this station: the address read is answered from the sensor's
// own address, an address change from the old or the new one.
bool stationAccepted(const Body& request, quint8 station);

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
ReplyMatch matchReply(const Body& request, const QByteArray& received);

// The register words of a checked register-read reply, in order.
QList<quint16> registerWords(const QByteArray& reply);

} // namespace tlx::modbus
