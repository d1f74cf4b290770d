/*
 * Computes and checks the CRC-16/MODBUS that closes each frame, writes bytes as hex text and takes
 * the register words out of a reply. Fixed 8-byte requests are sealed by sealFrame() through
 * Crc16(), frames of other lengths by sealInPlace(); both, like the check in hasValidCrc(), end in
 * crc16Modbus() and put the CRC's low-order byte first. Nothing here keeps state between calls;
 * the one shared datum is the constant CRC table.
 */
#include "protocol/frame.h"

namespace tlx::protocol {
namespace {

// The CRC of each byte value alone, bit by bit with the reflected polynomial 0xA001: a byte then
// costs one lookup, not eight shifts (every frame is sealed or checked at least twice).
constexpr std::array<quint16, 256> crcTable() {
    std::array<quint16, 256> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
        table[value] = static_cast<quint16>(crc);
    }
    return table;
}

constexpr std::array<quint16, 256> CrcTable = crcTable();

} // namespace

// The CRC starts at 0xFFFF, so a count of 0 returns 0xFFFF without touching data.
quint16 crc16Modbus(const quint8* data, qsizetype count) {
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < count; ++i)
        crc = static_cast<quint16>((crc >> 8) ^ CrcTable[(crc ^ data[i]) & 0xFFU]);
    return crc;
}

// j is clamped to -1..7: a negative j gives the CRC of no bytes, 0xFFFF, and one past the end
// covers the whole frame.
CrcBytes Crc16(const Frame& cmdstring, int j) {
    const int last = qBound(-1, j, static_cast<int>(cmdstring.size()) - 1);
    const quint16 crc = crc16Modbus(cmdstring.data(), last + 1);
    return {static_cast<quint8>(crc & 0xFF), static_cast<quint8>(crc >> 8)};
}

QString FormatHex(quint8 bb) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const QChar pair[2] = {QLatin1Char(digits[bb / 16]), QLatin1Char(digits[bb % 16])};
    return QString(pair, 2);
}

Frame sealFrame(const Body& body) {
    Frame frame{};
    std::copy(body.begin(), body.end(), frame.begin());
    // Index 5 is the last body byte; the two CRC places, still zero, must stay out of the sum.
    const CrcBytes crc = Crc16(frame, 5);
    frame[6] = crc.HiByte;
    frame[7] = crc.LoByte;
    return frame;
}

QString sentFrameText(const Frame& frame) {
    QString text;
    text.reserve(24);
    for (quint8 b : frame) {
        text += FormatHex(b);
        text += QLatin1Char(' ');
    }
    return text;
}

QString receivedFrameText(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() * 3);
    for (char c : bytes) {
        text += QLatin1Char(' ');
        text += FormatHex(static_cast<quint8>(c));
    }
    return text;
}

QByteArray toBytes(const Frame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()),
                      static_cast<qsizetype>(frame.size()));
}

QByteArray sealed(QByteArray bytes) {
    // The two new bytes hold nothing meaningful until sealInPlace() overwrites them.
    bytes.resize(bytes.size() + 2);
    sealInPlace(bytes);
    return bytes;
}

void sealInPlace(QByteArray& frame) {
    if (frame.size() < 2)
        return;
    const qsizetype body = frame.size() - 2;
    char* data = frame.data();
    const quint16 crc = crc16Modbus(reinterpret_cast<const quint8*>(data), body);
    data[body] = static_cast<char>(crc & 0xFF);
    data[body + 1] = static_cast<char>(crc >> 8);
}

// At least one byte must precede the CRC. Without that minimum the two bytes FF FF would pass,
// being the CRC of nothing.
bool hasValidCrc(QByteArrayView frame) {
    if (frame.size() < 3)
        return false;
    const auto* data = reinterpret_cast<const quint8*>(frame.data());
    const qsizetype body = frame.size() - 2;
    const quint16 crc = crc16Modbus(data, body);
    return data[body] == (crc & 0xFF) && data[body + 1] == (crc >> 8);
}

QList<quint16> registerWords(const QByteArray& reply) {
    const auto byteAt = [&reply](qsizetype i) { return static_cast<quint8>(reply.at(i)); };
    QList<quint16> words;
    // Byte 2 counts bytes, two to a word: 6 gives three words, at indices 3 to 8. The loop also
    // stops at the reply's end, so a byte count larger than the reply reads nothing beyond it.
    const qsizetype count = reply.size() >= 3 ? byteAt(2) / 2 : 0;
    for (qsizetype i = 0; i < count && 4 + 2 * i < reply.size(); ++i)
        words.append(static_cast<quint16>(byteAt(3 + 2 * i) << 8 | byteAt(4 + 2 * i)));
    return words;
}

} // namespace tlx::protocol
