#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

namespace tlx::protocol {

// A request on the wire: 6 body bytes, then the CRC low byte and high byte.
using Frame = std::array<quint8, 8>;
using Body = std::array<quint8, 6>;

// The two CRC bytes as the sealing step uses them: HiByte goes into frame byte 6 although it
// carries the CRC's low-order byte, LoByte into byte 7.
struct CrcBytes {
    quint8 HiByte = 0;
    quint8 LoByte = 0;
};

// CRC-16/MODBUS over count bytes.
quint16 crc16Modbus(const quint8* data, qsizetype count);

// CRC of cmdstring[0..j].
CrcBytes Crc16(const Frame& cmdstring, int j);

// One byte as two upper-case hex digits.
QString FormatHex(quint8 bb);

Frame sealFrame(const Body& body);

// "01 03 00 00 00 03 05 CB ": a blank after each byte.
QString sentFrameText(const Frame& frame);

// " 01 03 06 ...": a blank before each byte.
QString receivedFrameText(const QByteArray& bytes);

QByteArray toBytes(const Frame& frame);

// Any frame of bytes with its CRC-16/MODBUS appended, low byte first.
QByteArray sealed(QByteArray bytes);
// The same in a frame that has room for it: its last two bytes become the CRC of those before.
void sealInPlace(QByteArray& frame);

// The register words of a checked register-read reply (station, function, byte count, words,
// CRC), in order.
QList<quint16> registerWords(const QByteArray& reply);

// Whether the frame's last two bytes are the CRC of the bytes before them.
bool hasValidCrc(QByteArrayView frame);

} // namespace tlx::protocol
