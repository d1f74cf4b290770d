/*
 * Drives the window's calibration and address controls and checks the bytes sent, the message
 * boxes and the texts shown. Each test builds its own WindowFixture, fills entries, clicks a
 * button or calls its handler, and takes the frames with sent(). Replies go in through
 * port.arrive(), which raises the receive event only once the buffered bytes reach the port's
 * threshold. Calibration values travel as 16-bit words, times 100 on rows 0 and 1 and times 10000
 * on row 3.
 */
#include "support/window_fixture.h"

#include <QTest>

using namespace tlx;
using tlx::test::WindowFixture;

namespace {

// Expected for an entry that is empty, not a number, out of range or too large to encode.
const QString ValueWrong = QStringLiteral("你输入的值有误!");
// Expected as it stands for an address of zero. The rows for negative or too large addresses
// append an exclamation mark, which tells the two checks apart.
const QString AddressRange = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");

} // namespace

class TestCalibrationAddress : public QObject {
    Q_OBJECT
private slots:
    void reads() {
        WindowFixture f;
        f.setText("txtStationID", "2");
        f.click("cmdReadRef");
        // Function 03 from register 5 for 4 registers, one for each calibration row.
        QCOMPARE(f.sent(), QStringList{"02 03 00 05 00 04 54 3B"});
        QCOMPARE(f.window->exchange().pending().StartReadId, qint16(5));
        // Station, function, byte count and two checksum bytes surround the data, so 4 registers
        // make 5 + 4 * 2 = 13 bytes.
        QCOMPARE(f.port.threshold, qint16(13));
        // 0032 is 50 and shows 0.50, FFCE is -50 as a signed word and shows -0.5, 2710 is 10000
        // and shows 1.0000. The reply names station 01 although 02 was asked, and its values must
        // still appear.
        f.port.arrive(QByteArray::fromHex("0103080032FFCE00002710E1F7"));
        QCOMPARE(f.text("txtsetValue(0)"), QStringLiteral("0.50"));
        QCOMPARE(f.text("txtsetValue(1)"), QStringLiteral("-0.5"));
        QCOMPARE(f.text("txtsetValue(2)"), QStringLiteral("0.00"));
        QCOMPARE(f.text("txtsetValue(3)"), QStringLiteral("1.0000"));

        f.click("cmdREADS(1)");
        // Row 1 reads register 5 + 1 = 6 alone, so the reply below needs only 5 + 2 = 7 bytes.
        QCOMPARE(f.sent(), QStringList{"02 03 00 06 00 01 64 38"});
        QCOMPARE(f.window->exchange().pending().ParaIndex, qint16(1));
        QCOMPARE(f.port.threshold, qint16(7));
        // FF9C is -100, shown as -1 without decimals.
        f.port.arrive(QByteArray::fromHex("020302FF9C0000"));
        QCOMPARE(f.text("txtsetValue(1)"), QStringLiteral("-1"));
    }

    void batchReadTestsTheQueryEntries_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("message");
        // The upper test refuses 8 but lets 7.9 through, although the message speaks of 1-7.
        QTest::newRow("7.9 passes") << "0"
                                    << "7.9"
                                    << "";
        QTest::newRow("8") << "0"
                           << "8"
                           << "你输入的数据长度格式有误,正确的值应该为1-7!";
        // There is no lower test, so a negative length passes.
        QTest::newRow("-3 passes") << "0"
                                   << "-3"
                                   << "";
        QTest::newRow("start abc") << "abc"
                                   << "3"
                                   << "你输入的起始地址格式有误!";
    }
    void batchReadTestsTheQueryEntries() {
        QFETCH(QString, start);
        QFETCH(QString, length);
        QFETCH(QString, message);
        WindowFixture f;
        f.setText("txtStartID", start);
        f.setText("txtDataLength", length);
        f.click("cmdReadRef");
        QCOMPARE(f.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // The entries are tested but do not shape the request: start 0 with length 7.9 or -3 still
        // asks for 4 registers from register 5.
        QCOMPARE(f.sent(),
                 message.isEmpty() ? QStringList{"01 03 00 05 00 04 54 08"} : QStringList{});
    }

    // Station text that is no number becomes 00, function 3.5 becomes 04, and row 3 gives register
    // 5 + 3 = 8. The first 17 characters hold six bytes of hex, which leaves the checksum out of
    // the comparison.
    void singleReadTestsNothing() {
        WindowFixture f;
        f.setText("txtStationID", "abc");
        f.setText("txtFunID", "3.5");
        f.window->cmdREADS_Click(3);
        QCOMPARE(f.boxes.texts(), QStringList{});
        QCOMPARE(f.sent().first().left(17), QStringLiteral("00 04 00 08 00 01"));
    }

    void closedPortOnReads() {
        WindowFixture f;
        // An address read goes out while the port is open, so that the checks below can tell that
        // the refused reads replace neither the shown frame nor the pending request.
        f.click("cmdReadAdd");
        f.port.open = false;
        f.click("cmdREADS(0)");
        f.click("cmdReadRef");
        QCOMPARE(f.boxes.texts(),
                 (QStringList{Exchange::ClosedPortMessage, Exchange::ClosedPortMessage}));
        QCOMPARE(f.window->indicatorInFront(), Indicator::NotConnected);
        QVERIFY(!f.window->exchange().CommOK);
        // The shown frame ends with a space, unlike the text from sent().
        QCOMPARE(f.text("txtCommand"), QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(f.window->exchange().pending().CmdType, qint16(5));
    }

    void writes_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("valueBytes");
        // 1.5 * 100 is 150, or 0096. Negative values go as two's complement: -150 is 65536 - 150 =
        // 65386, or FF6A.
        QTest::newRow("1.5 on row 0") << 0 << "1.5"
                                      << "2"
                                      << ""
                                      << "00 96";
        QTest::newRow("-1.5") << 0 << "-1.5"
                              << "1"
                              << ""
                              << "FF 6A";
        QTest::newRow("20 on row 1") << 1 << "20"
                                     << "1"
                                     << ""
                                     << "07 D0";
        QTest::newRow("-20 on row 1") << 1 << "-20"
                                      << "1"
                                      << ""
                                      << "F8 30";
        // Halves go to the even neighbour: 12.5 becomes 12 (000C) here, and 13.5 becomes 14 (000E)
        // in the next row.
        QTest::newRow("0.125") << 0 << "0.125"
                               << "1"
                               << ""
                               << "00 0C";
        QTest::newRow("0.135") << 0 << "0.135"
                               << "1"
                               << ""
                               << "00 0E";
        // -0.6 rounds to -1, or FFFF, while -0.3 from the tiny negative below rounds to 0.
        QTest::newRow("-0.006") << 0 << "-0.006"
                                << "1"
                                << ""
                                << "FF FF";
        QTest::newRow("-0") << 0 << "-0"
                            << "1"
                            << ""
                            << "00 00";
        QTest::newRow("tiny negative") << 0 << "-0.003"
                                       << "1"
                                       << ""
                                       << "00 00";
        QTest::newRow("1 on row 3") << 3 << "1"
                                    << "1"
                                    << ""
                                    << "27 10";
        // 5 * 10000 is 50000, or C350. It exceeds the signed 16-bit maximum of 32767 and still has
        // to be sent.
        QTest::newRow("5 on row 3") << 3 << "5"
                                    << "1"
                                    << ""
                                    << "C3 50";
        QTest::newRow("-1 on row 3") << 3 << "-1"
                                     << "1"
                                     << ""
                                     << "D8 F0";
        // Row 3 has a limit of its own, and exactly 5 is still accepted.
        QTest::newRow("5.0001 on row 3") << 3 << "5.0001"
                                         << "1"
                                         << "你输入的值有误最大值为5!"
                                         << "";
        QTest::newRow("65536") << 0 << "65536"
                               << "1" << ValueWrong << "";
        QTest::newRow("-65536") << 0 << "-65536"
                                << "1" << ValueWrong << "";
        // Times 100 this is 6553500, which no 16-bit word can hold, so it is refused like a value
        // out of range.
        QTest::newRow("65535 cannot be encoded") << 0 << "65535"
                                                 << "1" << ValueWrong << "";
        QTest::newRow("-65535 cannot be encoded") << 0 << "-65535"
                                                  << "1" << ValueWrong << "";
        QTest::newRow("not a number") << 0 << "abc"
                                      << "1" << ValueWrong << "";
        QTest::newRow("empty") << 1 << ""
                               << "1" << ValueWrong << "";
        // The largest single precision number is about 3.4e38.
        QTest::newRow("beyond single precision") << 0 << "1e39"
                                                 << "1" << ValueWrong << "";
        QTest::newRow("station not a byte") << 0 << "1.5"
                                            << "300"
                                            << "你输入的设备地址格式有误!"
                                            << "";
        QTest::newRow("station text") << 0 << "1.5"
                                      << "abc"
                                      << "你输入的设备地址格式有误!"
                                      << "";
        // Both entries are wrong; the message for the value shows that it is tested before the
        // station.
        QTest::newRow("range before station") << 0 << "99999"
                                              << "abc" << ValueWrong << "";
    }
    void writes() {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, station);
        QFETCH(QString, message);
        QFETCH(QString, valueBytes);
        WindowFixture f;
        f.setText("txtStationID", station);
        f.setText(QStringLiteral("txtsetValue(%1)").arg(row), value);
        const QString commandBefore = f.text("txtCommand");
        f.window->cmdSet_Click(row);
        QCOMPARE(f.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        const QStringList sent = f.sent();
        if (message.isEmpty()) {
            QCOMPARE(sent.size(), 1);
            // Skips the station and its space, then takes five bytes: function 06, the register
            // 0A05 plus the row, and the value. Rows 0 to 3 give 05 to 08, which read the same in
            // decimal and hex.
            QCOMPARE(sent.first().mid(3, 14),
                     QStringLiteral("06 0A %1 %2").arg(row + 5, 2, 10, QChar('0')).arg(valueBytes));
            QCOMPARE(f.window->exchange().pending().ParaIndex, qint16(row));
        } else {
            // A refused write must leave no trace: no frame, the shown command unchanged and no
            // request pending.
            QVERIFY(sent.isEmpty());
            QCOMPARE(f.text("txtCommand"), commandBefore);
            QCOMPARE(f.window->exchange().pending().CmdType, qint16(0));
        }
    }

    void writeFrameAndAcknowledgement() {
        WindowFixture f;
        f.setText("txtStationID", "2");
        f.setText("txtsetValue(0)", "1.5");
        f.click("cmdSet(0)");
        QCOMPARE(f.sent(), QStringList{"02 06 0A 05 00 96 1A 4E"});
        QCOMPARE(f.window->indicatorInFront(), Indicator::Connected);
        // Emptied so that the text checked below can only come from the reply.
        f.setText("txtsetValue(0)", "");
        // The value is in the third and fourth bytes: 0096 is 150, shown as 1.50.
        f.port.arrive(QByteArray::fromHex("0206009600AA"));
        QCOMPARE(f.text("txtsetValue(0)"), QStringLiteral("1.50"));
    }

    void writeOnAClosedPortShowsTheFrameOnly() {
        WindowFixture f;
        // Leaves a read of row 2 pending; the write of row 1 on the closed port must not replace
        // it. The sent() call after it discards the read's frame, so that the last check sees only
        // the write.
        f.window->cmdREADS_Click(2);
        f.sent();
        f.port.open = false;
        f.setText("txtsetValue(1)", "20");
        f.click("cmdSet(1)");
        QVERIFY(f.boxes.shown.isEmpty());
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 06 0A 06 07 D0 69 BF "));
        QCOMPARE(f.window->indicatorInFront(), Indicator::NotConnected);
        QCOMPARE(f.window->exchange().pending().ParaIndex, qint16(2));
        QCOMPARE(f.window->exchange().pending().CmdType, qint16(3));
        // Unlike a read on a closed port, a write shows no message and leaves CommOK set.
        QVERIFY(f.window->exchange().CommOK);
        QVERIFY(f.sent().isEmpty());
    }

    void addressRead() {
        WindowFixture f;
        // The old address entry is not tested before the read; the reply overwrites it.
        f.setText("txtSetID(0)", "abc");
        f.click("cmdReadAdd");
        QCOMPARE(f.sent(), QStringList{"FA 25 02 00 00 01 99 FE"});
        QCOMPARE(f.port.threshold, qint16(6));
        QCOMPARE(f.window->exchange().pending().CmdType, qint16(5));
        // The fourth byte carries address 2, which goes into both the old address entry and the
        // station entry.
        f.port.arrive(QByteArray::fromHex("FA2500020000"));
        QCOMPARE(f.text("txtSetID(0)"), QStringLiteral("2"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("2"));
    }

    void addressChange_data() {
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        QTest::newRow("1 to 3") << "1"
                                << "3"
                                << ""
                                << "01 06 0B 00 00 03 CB EF";
        // The old address is the frame's station byte, 200 being C8. The limit of 35 holds for the
        // new address only.
        QTest::newRow("old 200 has no upper test") << "200"
                                                   << "3"
                                                   << ""
                                                   << "C8 06 0B 00 00 03 DA 76";
        // The fraction is cut off, not rounded: 35.9 becomes 35, or 23 in hex, and stays within
        // the limit.
        QTest::newRow("35.9 is 35") << "1"
                                    << "35.9"
                                    << ""
                                    << "01 06 0B 00 00 23 CA 37";
        QTest::newRow("36") << "1"
                            << "36" << AddressRange + "!"
                            << "";
        // Cut to 0, so it meets the zero test and its message without the exclamation mark.
        QTest::newRow("new 0.5") << "1"
                                 << "0.5" << AddressRange << "";
        QTest::newRow("old 0") << "0"
                               << "3" << AddressRange << "";
        // The old address is 0 and the new one over 35; the message without the mark shows which
        // test comes first.
        QTest::newRow("zero test before upper") << "0"
                                                << "40" << AddressRange << "";
        // With both entries unreadable, only the old address is reported.
        QTest::newRow("old abc") << "abc"
                                 << "xyz"
                                 << "你输入的原设备地址格式有误!"
                                 << "";
        QTest::newRow("new abc") << "1"
                                 << "abc"
                                 << "你输入的目标设备地址格式有误!"
                                 << "";
        QTest::newRow("old 256 fits no byte") << "256"
                                              << "3" << AddressRange + "!"
                                              << "";
        QTest::newRow("old negative") << "-1"
                                      << "3" << AddressRange + "!"
                                      << "";
        QTest::newRow("new negative") << "1"
                                      << "-2" << AddressRange + "!"
                                      << "";
    }
    void addressChange() {
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        WindowFixture f;
        f.setText("txtSetID(0)", oldAddress);
        f.setText("txtSetID(1)", newAddress);
        f.click("cmdChangeID");
        QCOMPARE(f.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(f.sent(), frame.isEmpty() ? QStringList{} : QStringList{frame});
    }

    void addressOnAClosedPort() {
        WindowFixture f;
        f.port.open = false;
        f.click("cmdChangeID");
        QVERIFY(f.boxes.shown.isEmpty());
        // The frame is built and shown although nothing can be sent, here from the entries as the
        // window first fills them, 1 to 1.
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 06 0B 00 00 01 4A 2E "));
        QCOMPARE(f.window->indicatorInFront(), Indicator::NotConnected);
        QVERIFY(f.window->exchange().CommOK);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestCalibrationAddress)
#include "test_calibration_address.moc"
