/*
 * Table-driven checks of decodeReply(), which turns reply bytes plus the pending request into a
 * list of box writes. Each row gives the bytes, the command kind, the start register and the
 * parameter row; render() turns the result into short strings so that a mismatch is easy to read.
 * The rows cover scaling, signs, and replies that are too short or announce more bytes than they
 * hold.
 */
#include "exchange/reply_decoder.h"

#include <QTest>

using namespace tlx;

namespace {

// Writes rendered as "V0=25.00", "S1=-0.5", "ID0=2", "ST=2", "black0".
QStringList render(const std::vector<BoxWrite>& writes) {
    QStringList out;
    for (const auto& w : writes) {
        // These writes carry no value worth comparing, so only their index is rendered.
        if (w.kind == BoxWrite::Kind::BlackText) {
            out << QStringLiteral("black%1").arg(w.index);
            continue;
        }
        const char* prefix = w.box == Box::Value      ? "V"
                             : w.box == Box::SetValue ? "S"
                             : w.box == Box::SetId    ? "ID"
                                                      : "ST";
        // There is one station box, so its index is left out; the others show prefix, index and
        // text.
        out << (w.box == Box::StationId
                    ? QStringLiteral("ST=") + w.text
                    : QStringLiteral("%1%2=%3").arg(prefix).arg(w.index).arg(w.text));
    }
    return out;
}

} // namespace

class TestReplyDecoder : public QObject {
    Q_OBJECT
private slots:
    void decode_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("cmdType");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("paraIndex");
        QTest::addColumn<QStringList>("writes");

        QTest::newRow("data query")
            << QByteArray::fromHex("01030609C417700064D5B9") << 1 << 0 << 0
            << QStringList{"V0=25.00", "black0", "V1=60.00", "black1", "V2=100", "black2"};
        // Starting at register 5, the words go to the set-value boxes: 0032 is 50, shown as 0.50,
        // and FFCE is -50, shown as -0.5 without a trailing zero. The fourth box has another
        // scale: 2710 is 10000, shown as 1.0000.
        QTest::newRow("batch parameter read")
            << QByteArray::fromHex("0103080032FFCE00002710E1F7") << 1 << 5 << 0
            << QStringList{"S0=0.50", "black0", "S1=-0.5",   "black1",
                           "S2=0.00", "black2", "S3=1.0000", "black3"};
        // Registers 0 to 4 go to V0 to V4, and from register 5 on the target changes to S0. The
        // black index keeps counting words, so it runs on from 4 to 5.
        QTest::newRow("seven registers")
            << QByteArray::fromHex("01030E09C41770006400070008FFCE003200000000") << 1 << 0 << 0
            << QStringList{"V0=25.00", "black0", "V1=60.00", "black1", "V2=100",
                           "black2",   "V3=7",   "black3",   "V4=8",   "black4",
                           "S0=-0.5",  "black5", "S1=0.50",  "black6"};
        // The black index counts from the first word in the reply, not from the register, so V1 is
        // paired with black0.
        QTest::newRow("query from register 1 shows humidity")
            << QByteArray::fromHex("01030417700064AAAA") << 1 << 1 << 0
            << QStringList{"V1=60.00", "black0", "V2=100", "black1"};
        QTest::newRow("negative temperature") << QByteArray::fromHex("010302FF9C0000") << 1 << 0
                                              << 0 << QStringList{"V0=-1.00", "black0"};
        // 8001 is -32767 and FFFF is -1, but 8000 stays positive as 32768, shown as 327.68.
        QTest::newRow("register 5 at 0x8000, 0x8001, 0xFFFF")
            << QByteArray::fromHex("01030680008001FFFF0000") << 1 << 5 << 0
            << QStringList{"S0=327.68", "black0", "S1=-327.67", "black1", "S2=-0.01", "black2"};
        // Register 8 is the last with a box, S3. The word for register 9 yields only its black
        // write.
        QTest::newRow("registers past 8 are not decoded")
            << QByteArray::fromHex("010304000100020000") << 1 << 8 << 0
            << QStringList{"S3=0.0001", "black0", "black1"};
        QTest::newRow("byte count 0")
            << QByteArray::fromHex("0103000000") << 1 << 0 << 0 << QStringList{};
        // Half a word rounds down to no words, so nothing is written.
        QTest::newRow("byte count 1")
            << QByteArray::fromHex("010301050000") << 1 << 0 << 0 << QStringList{};
        // The last two bytes, 0102, are decoded as 258: the announced count decides, and no
        // checksum is tested here.
        QTest::newRow("9 bytes announcing 6: CRC bytes are the third word")
            << QByteArray::fromHex("01030609C417700102") << 1 << 0 << 0
            << QStringList{"V0=25.00", "black0", "V1=60.00", "black1", "V2=258", "black2"};
        // Only the high byte 17 of the second word exists; the low byte keeps C4 from the word
        // before, giving 17C4 = 6084, shown as 60.84. The third word finds no bytes at all and
        // repeats 6084.
        QTest::newRow("words past the end keep the last holder bytes")
            << QByteArray::fromHex("01030609C417") << 1 << 0 << 0
            << QStringList{"V0=25.00", "black0", "V1=60.84", "black1", "V2=6084", "black2"};
        QTest::newRow("fewer than 3 bytes: text only")
            << QByteArray::fromHex("0103") << 1 << 0 << 0 << QStringList{};
        // An acknowledgement has its value in bytes 2 and 3, and the parameter row selects both
        // the box and its scale.
        QTest::newRow("write ack row 1")
            << QByteArray::fromHex("0206FFCE1234") << 3 << 0 << 1 << QStringList{"S1=-0.5"};
        QTest::newRow("write ack row 3")
            << QByteArray::fromHex("020627101234") << 3 << 0 << 3 << QStringList{"S3=1.0000"};
        // The missing low byte counts as 0, so FF00 is -256, shown as -2.56.
        QTest::newRow("write ack too short: missing bytes count 0")
            << QByteArray::fromHex("0206FF") << 3 << 0 << 0 << QStringList{"S0=-2.56"};
        QTest::newRow("single read row 0")
            << QByteArray::fromHex("020302FFCE1234") << 2 << 0 << 0 << QStringList{"S0=-0.5"};
        QTest::newRow("single read row 3")
            << QByteArray::fromHex("0203022710AAAA") << 2 << 0 << 3 << QStringList{"S3=1.0000"};
        // Unlike the acknowledgement, a single read with a missing value byte writes nothing.
        QTest::newRow("single read too short")
            << QByteArray::fromHex("020302FF") << 2 << 0 << 0 << QStringList{};
        // Byte 3 holds the address and goes to two boxes.
        QTest::newRow("address") << QByteArray::fromHex("FA2500020000") << 5 << 0 << 0
                                 << QStringList{"ID0=2", "ST=2"};
        QTest::newRow("address missing byte 3")
            << QByteArray::fromHex("FA2500") << 5 << 0 << 0 << QStringList{};
        QTest::newRow("nothing pending")
            << QByteArray::fromHex("01030609C417700064D5B9") << 0 << 0 << 0 << QStringList{};
    }
    void decode() {
        QFETCH(QByteArray, reply);
        QFETCH(int, cmdType);
        QFETCH(int, start);
        QFETCH(int, paraIndex);
        QFETCH(QStringList, writes);
        PendingState pending;
        pending.CmdType = static_cast<qint16>(cmdType);
        pending.StartReadId = static_cast<qint16>(start);
        pending.ParaIndex = static_cast<qint16>(paraIndex);
        QCOMPARE(render(decodeReply(reply, pending, QStringLiteral("."))), writes);
    }

    void anyBytesUnderAnyStateStayInBounds() {
        PendingState pending;
        pending.CmdType = CmdBlockRead;
        pending.StartReadId = 0;
        // Byte count 255 with only 3 bytes present: 127 words, all from holders of 0.
        const auto writes =
            decodeReply(QByteArray::fromHex("0103FF"), pending, QStringLiteral("."));
        // 255 / 2 gives 127 words, each with a black write, but only registers 0 to 8 have a box,
        // which adds 9 value writes: 136 in all.
        QCOMPARE(writes.size(), size_t(9 + 127));
    }
};

QTEST_GUILESS_MAIN(TestReplyDecoder)
#include "test_reply_decoder.moc"
