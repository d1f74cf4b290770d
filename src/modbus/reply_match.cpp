#include "modbus/reply_match.h"

#include "exchange/protocol.h"

namespace tlx::modbus {
namespace {

using namespace tlx::protocol;

quint8 byteAt(const QByteArray& bytes, qsizetype i) {
    return static_cast<quint8>(bytes[i]);
}

bool crcHolds(const QByteArray& bytes, qsizetype from, qsizetype length) {
    return from + length <= bytes.size() && hasValidCrc(QByteArrayView(bytes).sliced(from, length));
}

bool isRegisterRead(const Body& request) {
    return request[1] == ReadHoldingRegisters;
}

// The register read's reply carries its byte count in byte 2.
bool shapeFits(const Body& request, const QByteArray& bytes, qsizetype at) {
    if (!isRegisterRead(request))
        return true;
    return byteAt(bytes, at + 2) == 2 * request[5];
}

} // namespace

int expectedReplyLength(const Body& request) {
    switch (request[1]) {
    case ReadHoldingRegisters:
        return registerReadReplyLength(request[5]);
    case WriteSingleRegister:
        return WriteAckLength;
    case ReadAddress:
        return AddressReplyLength;
    default:
        return ExceptionReplyLength;
    }
}

bool stationAccepted(const Body& request, quint8 station) {
    if (request[0] == AddressReadStation && request[1] == ReadAddress)
        return station >= FirstStation && station <= LastStation;
    const bool addressChange = request[1] == WriteSingleRegister &&
                               request[2] == (AddressRegister >> 8) &&
                               request[3] == (AddressRegister & 0xFF);
    return station == request[0] || (addressChange && station == request[5]);
}

ReplyMatch matchReply(const Body& request, const QByteArray& received) {
    const int length = expectedReplyLength(request);
    const quint8 function = request[1];
    for (qsizetype at = 0; at + 2 <= received.size(); ++at) {
        if (!stationAccepted(request, byteAt(received, at)))
            continue;
        const quint8 got = byteAt(received, at + 1);
        if (got == (function | ExceptionFlag) && crcHolds(received, at, ExceptionReplyLength))
            return {ReplyKind::Exception, received.mid(at, ExceptionReplyLength),
                    byteAt(received, at + 2)};
        if (got == function && crcHolds(received, at, length) && shapeFits(request, received, at))
            return {ReplyKind::Reply, received.mid(at, length), 0};
    }
    if (received.size() < length)
        return {};
    return {crcHolds(received, 0, length) ? ReplyKind::Foreign : ReplyKind::BadCrc, {}, 0};
}

QList<quint16> registerWords(const QByteArray& reply) {
    QList<quint16> words;
    const qsizetype count = reply.size() >= 3 ? byteAt(reply, 2) / 2 : 0;
    for (qsizetype i = 0; i < count && 4 + 2 * i < reply.size(); ++i)
        words.append(
            static_cast<quint16>(byteAt(reply, 3 + 2 * i) << 8 | byteAt(reply, 4 + 2 * i)));
    return words;
}

} // namespace tlx::modbus
