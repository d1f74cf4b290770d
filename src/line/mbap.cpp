/*
 * Converts between RTU frames and Modbus TCP ADUs. Outward, aduFromRtu() strips station and CRC
 * and encodeAdu() puts the header in front. Inward, AduStream::push() gathers bytes until an ADU
 * is whole, and rtuFromAdu() makes a frame of it. Only AduStream keeps state between calls: the
 * unfinished tail and the broken flag.
 */
#include "line/mbap.h"

#include "protocol/frame.h"
#include "protocol/protocol.h"

namespace tlx::line {
namespace {

// High byte first. Without the casts to quint8, a byte of 0x80 or more could be sign-extended and
// spoil the high half.
quint16 wordAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<quint16>(static_cast<quint8>(bytes[at]) << 8 |
                                static_cast<quint8>(bytes[at + 1]));
}

void appendWord(QByteArray& bytes, quint16 word) {
    bytes.append(static_cast<char>(word >> 8));
    bytes.append(static_cast<char>(word & 0xFF));
}

// Station, function code, CRC.
constexpr qsizetype ShortestRtuFrame = 4;

} // namespace

QByteArray encodeAdu(const Adu& adu) {
    QByteArray bytes;
    bytes.reserve(MbapHeaderLength + adu.pdu.size());
    appendWord(bytes, adu.transaction);
    appendWord(bytes, 0);
    appendWord(bytes, static_cast<quint16>(adu.pdu.size() + 1));
    bytes.append(static_cast<char>(adu.unit));
    bytes.append(adu.pdu);
    return bytes;
}

std::vector<Adu> AduStream::push(QByteArrayView bytes) {
    std::vector<Adu> adus;
    if (broken_)
        return adus;
    buffer_.append(bytes);
    qsizetype at = 0;
    while (buffer_.size() - at >= MbapHeaderLength) {
        const QByteArrayView view(buffer_);
        const quint16 protocolId = wordAt(view, at + 2);
        const quint16 length = wordAt(view, at + 4);
        // Checked before waiting for the body, since a wrong length would set a wrong end. ADUs
        // already cut in this call are still returned.
        if (protocolId != 0 || length < ShortestMbapLength || length > LongestMbapLength) {
            buffer_.clear();
            broken_ = true;
            return adus;
        }
        // The length counts the unit id, which the header size counts too: length 6 makes 7 - 1 +
        // 6 = 12 bytes, 5 of them PDU.
        const qsizetype whole = MbapHeaderLength - 1 + length;
        if (buffer_.size() - at < whole)
            break;
        adus.push_back({wordAt(view, at), static_cast<quint8>(buffer_[at + 6]),
                        buffer_.mid(at + MbapHeaderLength, length - 1)});
        at += whole;
    }
    buffer_.remove(0, at);
    return adus;
}

void AduStream::clear() {
    buffer_.clear();
    broken_ = false;
}

std::optional<Adu> aduFromRtu(QByteArrayView frame, quint16 transaction) {
    if (frame.size() < ShortestRtuFrame || !protocol::hasValidCrc(frame))
        return std::nullopt;
    return Adu{transaction, static_cast<quint8>(frame[0]),
               frame.sliced(1, frame.size() - 3).toByteArray()};
}

QByteArray rtuFromAdu(const Adu& adu) {
    quint8 station = adu.unit;
    // The size is tested first, so that pdu[0] and pdu[2] exist.
    if (adu.pdu.size() == 3 && static_cast<quint8>(adu.pdu[0]) == protocol::ReadAddress)
        station = static_cast<quint8>(adu.pdu[2]);
    QByteArray frame;
    frame.reserve(adu.pdu.size() + 3);
    frame.append(static_cast<char>(station));
    frame.append(adu.pdu);
    return protocol::sealed(frame);
}

} // namespace tlx::line
