#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>
#include <vector>

// Modbus TCP's application data unit: the MBAP header (transaction id, protocol id 0, length,
// unit id) and the PDU, the RTU frame without station and CRC.
namespace tlx::line {

constexpr int MbapHeaderLength = 7;
// The length field counts the unit id and the PDU: a function code at least, 253 bytes at most.
constexpr int ShortestMbapLength = 2;
constexpr int LongestMbapLength = 254;

// Exceptions a gateway sends in place of the device behind it.
constexpr quint8 GatewayPathUnavailable = 0x0A;
constexpr quint8 GatewayTargetFailed = 0x0B;

struct Adu {
    quint16 transaction = 0;
    quint8 unit = 0;
    QByteArray pdu;
};

// An ADU inside bytes held elsewhere: valid while they stay as they are.
struct AduView {
    quint16 transaction = 0;
    quint8 unit = 0;
    QByteArrayView pdu;
};

QByteArray encodeAdu(const Adu& adu);
QByteArray encodeAdu(quint16 transaction, quint8 unit, QByteArrayView pdu);

// Cuts a TCP stream into ADUs, whatever the segments: a header may arrive in pieces, several
// ADUs in one segment. A header no ADU can have (protocol id other than 0, a length out of
// range) leaves the stream out of step: it is dropped and broken() says so until clear().
class AduStream {
public:
    std::vector<Adu> push(QByteArrayView bytes);
    // The same without copies: append the bytes, then take each whole ADU with next() until it
    // gives none; a view lasts until the next call.
    void append(QByteArrayView bytes);
    std::optional<AduView> next();
    bool broken() const { return broken_; }
    void clear();

private:
    QByteArray buffer_;
    qsizetype taken_ = 0; // the bytes of buffer_ that next() gave already
    bool broken_ = false;
};

// The ADU for an RTU frame (station, PDU, CRC): empty when it is too short or its CRC fails.
std::optional<Adu> aduFromRtu(QByteArrayView frame, quint16 transaction);
// The same ADU's bytes, made at once.
std::optional<QByteArray> aduBytesFromRtu(QByteArrayView frame, quint16 transaction);

// The RTU frame an ADU stands for, as the sensor sends it on its line: the unit id as station,
// except for the sensor's address read, answered from its own address, which the PDU carries
// last ([25, 00, station]) while a gateway heads it with the request's unit id. Its CRC is
// computed here, never received (Modbus TCP has none), so that everything above the line, the
// strict engine and the window's display alike, takes RTU frames.
QByteArray rtuFromAdu(const AduView& adu);

} // namespace tlx::line
