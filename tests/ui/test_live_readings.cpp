/*
 * Exercises reading the sensor, once through comDoOnce and repeatedly through cmdOneM and Timer2,
 * against a test port. The tests type entries, click or call the tick handler directly, then
 * compare the frames written, the message boxes recorded, the counters and the front indicator.
 * Replies are pushed in by hand with arrive(), so decoding is checked without a device. Calling
 * Timer2_Timer() makes the polling tests independent of real time; the last test alone waits for
 * the real timer.
 */
#include "support/window_fixture.h"

#include <QTest>

using namespace tlx;
using tlx::test::WindowFixture;

namespace {

// The two texts differ in the lower bound they quote. loopIntervals() expects this one for entries
// that are not numbers and Range50 for numbers outside the accepted range.
const QString Range100 = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
const QString Range50 = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");

} // namespace

// Each test builds its own WindowFixture, so counters, port state and CommOK start fresh and the
// tests can run in any order.
class TestLiveReadings : public QObject {
    Q_OBJECT
private slots:
    // Follows one query through both halves: the click writes the frame and turns the indicator
    // yellow, then the reply fills the values and turns it to Connected.
    void singleSendsTheDataQuery() {
        WindowFixture f;
        f.click("comDoOnce");
        // A Modbus RTU read request: station 01, function 03, start register 0000, count 0003,
        // then the CRC with its low byte first.
        QCOMPARE(f.sent(), QStringList{"01 03 00 00 00 03 05 CB"});
        // The window's echo puts a space after each byte, while the received text below puts one
        // before each byte. The comparisons are exact, so both spaces matter.
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 03 05 CB "));
        // The expected reply length: 3 bytes of header, 2 for each of the 3 registers and 2 of CRC
        // make 11.
        QCOMPARE(f.port.threshold, qint16(11));
        QCOMPARE(f.window->indicatorInFront(), Indicator::Yellow);
        // After the byte count 06 come three registers: 09C4 is 2500 and shows as 25.00, 1770 is
        // 6000 and shows as 60.00, and 0064 is 100 and shows unscaled.
        f.port.arrive(QByteArray::fromHex("01030609C417700064D5B9"));
        QCOMPARE(f.text("txtValue(0)"), QStringLiteral("25.00"));
        QCOMPARE(f.text("txtValue(1)"), QStringLiteral("60.00"));
        QCOMPARE(f.text("txtValue(2)"), QStringLiteral("100"));
        QCOMPARE(f.text("txtState"), QStringLiteral(" 01 03 06 09 C4 17 70 00 64 D5 B9"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.window->indicatorInFront(), Indicator::Connected);
    }

    // Each row gives the four entries and either the one message or the one frame expected; an
    // empty string means that none may appear.
    void singleEntries_data() {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame");
        // All four entries are bad here, so the message shows which check comes first. This row
        // and the next three fix the order as station, function, length, start.
        QTest::newRow("station not a number") << "x"
                                              << "y"
                                              << "z"
                                              << "w"
                                              << "你输入的设备地址格式有误!"
                                              << "";
        QTest::newRow("function not a number") << "1"
                                               << "y"
                                               << "z"
                                               << "w"
                                               << "你输入的功能码格式有误!"
                                               << "";
        QTest::newRow("length before start") << "1"
                                             << "3"
                                             << "z"
                                             << "w"
                                             << "你输入的数据长度格式有误!"
                                             << "";
        QTest::newRow("start not a number") << "1"
                                            << "3"
                                            << "z"
                                            << "3"
                                            << "你输入的起始地址格式有误!"
                                            << "";
        // 7 is the largest count accepted, and the refusal sends nothing.
        QTest::newRow("length 8") << "1"
                                  << "3"
                                  << "0"
                                  << "8"
                                  << "你输入的数据长度格式有误,正确的值应该为1-7!"
                                  << "";
        // The fraction is dropped, not rounded: 7.9 would otherwise become 8 and be refused as in
        // the row above.
        QTest::newRow("length 7.9 asks for 7") << "1"
                                               << "3"
                                               << "0"
                                               << "7.9"
                                               << ""
                                               << "01 03 00 00 00 07 04 08";
        QTest::newRow("length 0") << "1"
                                  << "3"
                                  << "0"
                                  << "0"
                                  << ""
                                  << "01 03 00 00 00 00 45 CA";
        // A count below zero goes out as 0, so the frame equals the one for length 0.
        QTest::newRow("negative length sends 0") << "1"
                                                 << "3"
                                                 << "0"
                                                 << "-1"
                                                 << ""
                                                 << "01 03 00 00 00 00 45 CA";
        // A station has one byte in the frame. 300 does not fit, and 0 is sent instead of the low
        // byte 2C.
        QTest::newRow("station 300 sends 0") << "300"
                                             << "3"
                                             << "0"
                                             << "3"
                                             << ""
                                             << "00 03 00 00 00 03 04 1A";
        // The function code is rounded, unlike the length, so 3.5 becomes 4.
        QTest::newRow("function 3.5 sends 4") << "1"
                                              << "3.5"
                                              << "0"
                                              << "3"
                                              << ""
                                              << "01 04 00 00 00 03 B0 0B";
        // 255.5 would round to 256, one more than a byte can hold, and 0 is sent.
        QTest::newRow("function 255.5 sends 0") << "1"
                                                << "255.5"
                                                << "0"
                                                << "3"
                                                << ""
                                                << "01 00 00 00 00 03 41 CB";
        // Entries are decimal: 10 appears in the frame as 00 0A.
        QTest::newRow("start 10") << "1"
                                  << "3"
                                  << "10"
                                  << "3"
                                  << ""
                                  << "01 03 00 0A 00 03 25 C9";
    }
    void singleEntries() {
        QFETCH(QString, station);
        QFETCH(QString, function);
        QFETCH(QString, start);
        QFETCH(QString, length);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        WindowFixture f;
        f.setText("txtStationID", station);
        f.setText("txtFunID", function);
        f.setText("txtStartID", start);
        f.setText("txtDataLength", length);
        f.click("comDoOnce");
        QCOMPARE(f.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(f.sent(), frame.isEmpty() ? QStringList{} : QStringList{frame});
        if (!frame.isEmpty()) {
            // The sixth byte is the low byte of the register count; the high byte is 00 in every
            // row. The port must wait for 2 bytes per register plus 5, so a count of 7 gives 19
            // and a count of 0 gives 5.
            const int count = frame.split(' ')[5].toInt(nullptr, 16);
            QCOMPARE(f.port.threshold, qint16(2 * count + 5));
        }
    }

    // A Modbus reply does not say which register it starts at, so the window has to place the
    // values by the start address it asked for. The single value 1770 belongs to register 1 and
    // must land in txtValue(1), leaving txtValue(0) at its initial 0.
    void queryFromRegister1ShowsHumidityAsHumidity() {
        WindowFixture f;
        f.setText("txtStartID", "1");
        f.setText("txtDataLength", "1");
        f.click("comDoOnce");
        f.port.arrive(QByteArray::fromHex("0103021770B5A8"));
        QCOMPARE(f.text("txtValue(0)"), QStringLiteral("0"));
        QCOMPARE(f.text("txtValue(1)"), QStringLiteral("60.00"));
    }

    // The box keeps a fixed main text and carries the port's own failure text as its detail. Since
    // no frame goes out, txtCommand must stay empty, and CommOK turns false, which also holds back
    // later ticks.
    void closedPortIsReportedWithItsReason() {
        WindowFixture f;
        f.port.open = false;
        f.port.failure = QStringLiteral("没有权限打开 /dev/ttyUSB0");
        f.click("comDoOnce");
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown.first().text, Exchange::ClosedPortMessage);
        QCOMPARE(f.boxes.shown.first().detail, f.port.failure);
        QCOMPARE(f.window->indicatorInFront(), Indicator::NotConnected);
        QVERIFY(!f.window->exchange().CommOK);
        QCOMPARE(f.text("txtCommand"), QString());
    }

    // The rows fit a range check on the whole part of the entry and an interval rounded from the
    // full number. 49.9 counts as 49 and is refused; 60000.6 counts as 60000, passes and sets
    // 60001. A tie goes to the even neighbour, so 100.5 gives 100.
    void loopIntervals_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("interval");
        QTest::newRow("49.9") << "49.9" << Range50 << 0;
        QTest::newRow("50") << "50"
                            << "" << 50;
        QTest::newRow("60000") << "60000"
                               << "" << 60000;
        QTest::newRow("60000.6 rounds up") << "60000.6"
                                           << "" << 60001;
        QTest::newRow("60001") << "60001" << Range50 << 0;
        QTest::newRow("100.5 ties to even") << "100.5"
                                            << "" << 100;
        QTest::newRow("abc") << "abc" << Range100 << 0;
        QTest::newRow("empty") << "" << Range100 << 0;
    }
    void loopIntervals() {
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(int, interval);
        WindowFixture f;
        // Values other than 1 are planted first, so that the reset to 1 is visible. It happens
        // even when the interval is refused.
        f.window->exchange().setRecCount(40);
        f.get<QLabel>("lblCounter")->setText("17");
        f.setText("txtTimerSet", entry);
        f.click("cmdOneM");
        QCOMPARE(f.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.window->exchange().RecCount(), 1);
        // A refused entry leaves the interval at its initial 0, which also keeps the timer from
        // ticking.
        QCOMPARE(f.window->Timer2().interval(), interval);
        QCOMPARE(f.window->Timer2().isTicking(), interval > 0);
        // Starting the loop sends nothing by itself; the first frame goes out on the first tick.
        QVERIFY(f.sent().isEmpty());
    }

    // A refused entry must leave a running loop alone: 10 is too short, so the earlier 200 stays
    // in force. The second stop shows that stopping a stopped loop does no harm.
    void rejectedLoopKeepsPolling() {
        WindowFixture f;
        f.setText("txtTimerSet", "200");
        f.click("cmdOneM");
        f.setText("txtTimerSet", "10");
        f.click("cmdOneM");
        QCOMPARE(f.window->Timer2().interval(), 200);
        QVERIFY(f.window->Timer2().isTicking());
        f.click("cmdStopOnce");
        QVERIFY(!f.window->Timer2().isTicking());
        f.click("cmdStopOnce");
        QVERIFY(!f.window->Timer2().isTicking());
    }

    void tickCountsAndSends() {
        WindowFixture f;
        f.click("cmdOneM");
        f.window->Timer2_Timer();
        f.window->Timer2_Timer();
        // cmdOneM sets the counter to 1 and each of the two ticks adds one.
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));
        QCOMPARE(f.sent().size(), 2);
    }

    // The wrap comes before the CommOK gate and the increment after it. 65536 is first set back to
    // 0; with CommOK true the tick then counts to 1, with CommOK false it ends there and 0 stays
    // on show. 65535 is still within the limit and counts on.
    void tickCounterWraps_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("commOk");
        QTest::addColumn<QString>("after");
        QTest::newRow("65535 counts on") << "65535" << true << "65536";
        QTest::newRow("65536 wraps to 1") << "65536" << true << "1";
        QTest::newRow("65536 at the gate shows 0") << "65536" << false << "0";
    }
    void tickCounterWraps() {
        QFETCH(QString, before);
        QFETCH(bool, commOk);
        QFETCH(QString, after);
        WindowFixture f;
        f.get<QLabel>("lblCounter")->setText(before);
        f.window->exchange().CommOK = commOk;
        f.window->Timer2_Timer();
        QCOMPARE(f.text("lblCounter"), after);
    }

    // A tick treats a bad length differently from comDoOnce: it writes 1 into the box and queries
    // one register, where the button shows a message and sends nothing.
    void tickRepairsALengthThatIsNotANumber() {
        WindowFixture f;
        f.setText("txtDataLength", "");
        f.window->Timer2_Timer();
        QCOMPARE(f.text("txtDataLength"), QStringLiteral("1"));
        QCOMPARE(f.sent(), QStringList{"01 03 00 00 00 01 84 0A"});
    }

    // The first tick that meets the closed port shows a box; later ones must stay silent, or the
    // user would get a new box at every interval. The timer itself keeps running, so polling
    // resumes after a port is chosen without another click on cmdOneM.
    void closedPortPausesPollingUntilAPortIsChosen() {
        WindowFixture f;
        f.click("cmdOneM");
        f.window->Timer2_Timer();
        QCOMPARE(f.sent().size(), 1);
        f.port.open = false;
        f.port.openable = false;
        f.window->Timer2_Timer();
        QCOMPARE(f.boxes.texts(), QStringList{Exchange::ClosedPortMessage});
        // Read after the failing tick, so the check below covers just the three ticks that follow
        // it.
        const QString counted = f.text("lblCounter");
        for (int i = 0; i < 3; ++i)
            f.window->Timer2_Timer();
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.text("lblCounter"), counted);
        QVERIFY(f.window->Timer2().isTicking());

        f.port.openable = true;
        // Setting openable does not resume counting by itself; choosing a port does, and the next
        // tick adds one again.
        f.window->Combo1_Click();
        f.window->Timer2_Timer();
        QCOMPARE(f.sent().size(), 1);
        QCOMPARE(f.text("lblCounter"), QString::number(counted.toInt() + 1));
    }

    // A modal box runs its own event loop, so timer ticks can arrive while a tick is still waiting
    // for its box. If they were handled, each would meet the same bad length and open a further
    // box.
    void ticksWhileABoxIsOpenDoNothing() {
        WindowFixture f;
        f.setText("txtDataLength", "8");
        int ticksDuringBox = 0;
        // Called while the box counts as open, which puts the two ticks below inside the outer
        // one.
        f.boxes.onShow = [&] {
            // exec() would deliver ticks here.
            ++ticksDuringBox;
            f.window->Timer2_Timer();
            f.window->Timer2_Timer();
        };
        f.click("cmdOneM");
        f.window->Timer2_Timer();
        QCOMPARE(ticksDuringBox, 1);
        QCOMPARE(f.boxes.shown.size(), 1);
        // 1 from cmdOneM and 1 from the outer tick; the two nested ticks add nothing.
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
    }

    // Uses 50 ms, the shortest interval accepted, to keep the test quick. cmdOneM sends nothing
    // itself, so all three frames must come from the timer, and they come although the test
    // supplies no reply.
    void realTimerPollsAtItsInterval() {
        WindowFixture f;
        f.setText("txtTimerSet", "50");
        f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(f.port.written.size() >= 3, 2000);
        f.click("cmdStopOnce");
        const auto sent = f.port.written.size();
        // Longer than two intervals, so a timer that was still running would have written again.
        QTest::qWait(120);
        QCOMPARE(f.port.written.size(), sent);
    }
};

QTEST_MAIN(TestLiveReadings)
#include "test_live_readings.moc"
