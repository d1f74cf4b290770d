/*
 * Tries each offset in the received bytes for a frame that answers the request, and only when none
 * fits sorts them into incomplete, foreign or corrupt. No state is kept, so every call scans the
 * whole buffer again.
 */
#include "modbus/reply_match.h"

#include "protocol/protocol.h"

namespace tlx::modbus {
namespace {

using namespace tlx::protocol;

quint8 byteAt(const QByteArray& bytes, qsizetype i) {
    return static_cast<quint8>(bytes[i]);
}

bool crcHolds(const QByteArray& bytes, qsizetype from, qsizetype length) {
    return from + length <= bytes.size() &&
           protocol::hasValidCrc(QByteArrayView(bytes).sliced(from, length));
}

// A register read's reply carries its byte count in byte 2.
bool shapeFits(const Request& request, const QByteArray& bytes, qsizetype at) {
    return request.reply.byteCount < 0 || byteAt(bytes, at + 2) == request.reply.byteCount;
}

} // namespace

ReplyMatch matchReply(const Request& request, const QByteArray& received) {
    const int length = request.reply.length;
    const quint8 function = request.function();
    for (qsizetype at = 0; at + 2 <= received.size(); ++at) {
        if (!request.answeredFrom(byteAt(received, at)))
            continue;
        const quint8 got = byteAt(received, at + 1);
        if (got == (function | ExceptionFlag) && crcHolds(received, at, ExceptionReplyLength))
            return {ReplyKind::Exception, received.mid(at, ExceptionReplyLength),
                    byteAt(received, at + 2)};
        // The CRC test comes first because it also proves the whole frame is there before
        // shapeFits reads its byte 2.
        if (got == function && crcHolds(received, at, length) && shapeFits(request, received, at))
            return {ReplyKind::Reply, received.mid(at, length), 0};
    }
    // A corrupt exception reply shorter than the expected reply also ends here, as incomplete.
    if (received.size() < length)
        return {};
    // Only offset 0 is tested, so another station's frame behind a noise byte normally comes out
    // as BadCrc.
    return {crcHolds(received, 0, length) ? ReplyKind::Foreign : ReplyKind::BadCrc, {}, 0};
}

} // namespace tlx::modbus
