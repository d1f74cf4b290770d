/*
 * Checks the path from a six-byte body to the eight-byte frame and its display text. The checksum
 * is first tested alone against a known value, then inside sealed frames whose text is written out
 * in full. Sent and received frames have different spacing, and both forms are pinned down to
 * their length.
 */
#include "protocol/frame.h"

#include <QTest>

using namespace tlx::protocol;

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void crcCheckValue() {
        // These nine digits are the customary check input for CRC algorithms, and 0x4B37 is the
        // published result for the Modbus variant.
        const QByteArray digits("123456789");
        QCOMPARE(crc16Modbus(reinterpret_cast<const quint8*>(digits.constData()), digits.size()),
                 quint16(0x4B37));
    }

    void sealedFrames_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("data query")
            << QByteArray::fromHex("010300000003") << "01 03 00 00 00 03 05 CB ";
        QTest::newRow("batch read")
            << QByteArray::fromHex("010300050004") << "01 03 00 05 00 04 54 08 ";
        QTest::newRow("address read")
            << QByteArray::fromHex("FA2502000001") << "FA 25 02 00 00 01 99 FE ";
        QTest::newRow("station 2")
            << QByteArray::fromHex("020300000003") << "02 03 00 00 00 03 05 F8 ";
    }
    void sealedFrames() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        Body b{};
        // Ensures the row has as many bytes as the body before the loop indexes into it.
        QCOMPARE(body.size(), qsizetype(b.size()));
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<quint8>(body[qsizetype(i)]);
        const Frame frame = sealFrame(b);
        QCOMPARE(sentFrameText(frame), text);
        // Eight bytes at two digits and a space each; the trailing space is part of the text.
        QCOMPARE(sentFrameText(frame).size(), 24);
        // The 5 is the index of the last byte covered, so the CRC bytes themselves stay out.
        // HiByte is the one sent first: 05 in the data query, with CB as LoByte.
        const CrcBytes crc = Crc16(frame, 5);
        QCOMPARE(crc.HiByte, frame[6]);
        QCOMPARE(crc.LoByte, frame[7]);
    }

    void formatHex_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // The first pair fixes the element type for the plain braces after it. The values surround
        // the changes from 9 to A and from one digit to two.
        for (auto [v, t] : {std::pair{0, "00"},
                            {9, "09"},
                            {10, "0A"},
                            {15, "0F"},
                            {16, "10"},
                            {171, "AB"},
                            {255, "FF"}})
            QTest::newRow(t) << v << QString::fromLatin1(t);
    }
    void formatHex() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FormatHex(static_cast<quint8>(value)), text);
    }

    void receivedText() {
        const QString text = receivedFrameText(QByteArray::fromHex("01030609C417700064D5B9"));
        // Here the space comes before each byte, so eleven bytes give 33 characters.
        QCOMPARE(text, QStringLiteral(" 01 03 06 09 C4 17 70 00 64 D5 B9"));
        QCOMPARE(text.size(), 33);
        QCOMPARE(receivedFrameText({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestFrame)
#include "test_frame.moc"
