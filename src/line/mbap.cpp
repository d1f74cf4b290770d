#include "line/mbap.h"

#include "protocol/frame.h"
#include "protocol/protocol.h"

#include <algorithm>

namespace tlx::line {
namespace {

// High byte first. Without the casts to quint8, a byte of 0x80 or more could be sign-extended and
// spoil the high half.
quint16 wordAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<quint16>(static_cast<quint8>(bytes[at]) << 8 |
                                static_cast<quint8>(bytes[at + 1]));
}

void putWord(char* at, quint16 word) {
    at[0] = static_cast<char>(word >> 8);
    at[1] = static_cast<char>(word & 0xFF);
}

// Station, function code, CRC.
constexpr qsizetype ShortestRtuFrame = 4;

bool travelsAsAdu(QByteArrayView frame) {
    return frame.size() >= ShortestRtuFrame && protocol::hasValidCrc(frame);
}

} // namespace

QByteArray encodeAdu(const Adu& adu) {
    return encodeAdu(adu.transaction, adu.unit, adu.pdu);
}

QByteArray encodeAdu(quint16 transaction, quint8 unit, QByteArrayView pdu) {
    QByteArray bytes(MbapHeaderLength + pdu.size(), Qt::Uninitialized);
    char* out = bytes.data();
    putWord(out, transaction);
    putWord(out + 2, 0);
    putWord(out + 4, static_cast<quint16>(pdu.size() + 1));
    out[6] = static_cast<char>(unit);
    std::copy(pdu.begin(), pdu.end(), out + MbapHeaderLength);
    return bytes;
}

std::vector<Adu> AduStream::push(QByteArrayView bytes) {
    std::vector<Adu> adus;
    append(bytes);
    while (const std::optional<AduView> adu = next())
        adus.push_back({adu->transaction, adu->unit, adu->pdu.toByteArray()});
    return adus;
}

void AduStream::append(QByteArrayView bytes) {
    if (broken_)
        return;
    // The views given so far end here.
    buffer_.remove(0, taken_);
    taken_ = 0;
    buffer_.append(bytes);
}

std::optional<AduView> AduStream::next() {
    if (broken_ || buffer_.size() - taken_ < MbapHeaderLength)
        return std::nullopt;
    const QByteArrayView view = QByteArrayView(buffer_).sliced(taken_);
    const quint16 protocolId = wordAt(view, 2);
    const quint16 length = wordAt(view, 4);
    if (protocolId != 0 || length < ShortestMbapLength || length > LongestMbapLength) {
        buffer_.clear();
        taken_ = 0;
        broken_ = true;
        return std::nullopt;
    }
    const qsizetype whole = MbapHeaderLength - 1 + length;
    if (view.size() < whole)
        return std::nullopt;
    taken_ += whole;
    return AduView{wordAt(view, 0), static_cast<quint8>(view[6]),
                   view.sliced(MbapHeaderLength, length - 1)};
}

void AduStream::clear() {
    buffer_.clear();
    taken_ = 0;
    broken_ = false;
}

std::optional<Adu> aduFromRtu(QByteArrayView frame, quint16 transaction) {
    if (!travelsAsAdu(frame))
        return std::nullopt;
    return Adu{transaction, static_cast<quint8>(frame[0]),
               frame.sliced(1, frame.size() - 3).toByteArray()};
}

std::optional<QByteArray> aduBytesFromRtu(QByteArrayView frame, quint16 transaction) {
    if (!travelsAsAdu(frame))
        return std::nullopt;
    return encodeAdu(transaction, static_cast<quint8>(frame[0]), frame.sliced(1, frame.size() - 3));
}

QByteArray rtuFromAdu(const AduView& adu) {
    quint8 station = adu.unit;
    if (adu.pdu.size() == 3 && static_cast<quint8>(adu.pdu[0]) == protocol::ReadAddress)
        station = static_cast<quint8>(adu.pdu[2]);
    // Written in place, the CRC's two bytes left for sealInPlace: one allocation a reply.
    QByteArray frame(adu.pdu.size() + 3, Qt::Uninitialized);
    frame[0] = static_cast<char>(station);
    std::copy(adu.pdu.begin(), adu.pdu.end(), frame.begin() + 1);
    protocol::sealInPlace(frame);
    return frame;
}

} // namespace tlx::line
