/*
 * Drives the window by its controls and reads the results back from its text boxes, counters,
 * indicator and recorded messages. A test calls started() first, which builds a fresh SimWindow in
 * sim; the other helpers use that pointer unchecked. Replies arrive only while the event loop
 * runs, so after a click the tests wait with shows(), waitUntil() or runEventLoop() before they
 * compare. The later tests take the sensor away in the middle of a loop and bring it back on the
 * same path.
 */
#include "process_figures.h"
#include "sim_window.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace tlx;
using namespace tlx::test;

// The real window and port against the simulated sensor: what the technician sees at the bench.
class TestAgainstSim : public QObject {
    Q_OBJECT

    std::unique_ptr<SimWindow> sim;

    bool started(const QStringList& options) {
        sim = std::make_unique<SimWindow>();
        return sim->start(options);
    }
    // Returns at once if the box already holds the text, so a test that expects the same value
    // again must empty or change the box first, or an old reading passes for a new one.
    bool shows(const char* name, const QString& text, int timeoutMs = 2000) {
        return waitUntil([&] { return sim->text(QString::fromLatin1(name)) == text; }, timeoutMs);
    }

private slots:
    // Qt Test calls this after each test function and each data row, also when a QVERIFY has
    // returned early, so no window, port or simulator is carried into the next one.
    void cleanup() { sim.reset(); }

    void singleShowsTheSensorsValues_data() {
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("humidity");
        QTest::addColumn<QString>("shownTemperature");
        QTest::addColumn<QString>("shownHumidity");
        QTest::newRow("room") << "21.37"
                              << "48.5"
                              << "21.37"
                              << "48.50";
        // To be read as -5.25 the temperature has to arrive as the word 65536 - 525 = 65011.
        QTest::newRow("below zero") << "-5.25"
                                    << "48.5"
                                    << "-5.25"
                                    << "48.50";
    }
    void singleShowsTheSensorsValues() {
        QFETCH(QString, temperature);
        QFETCH(QString, humidity);
        QFETCH(QString, shownTemperature);
        QFETCH(QString, shownHumidity);
        QVERIFY(started({"--temperature", temperature, "--humidity", humidity}));

        sim->click("comDoOnce");
        QVERIFY2(shows("txtValue(0)", shownTemperature), qPrintable(sim->text("txtValue(0)")));
        // No wait here: one reply carries both values, so the humidity must be in place once the
        // temperature shows.
        QCOMPARE(sim->text("txtValue(1)"), shownHumidity);
        QCOMPARE(sim->window->indicatorInFront(), Indicator::Connected);
        QVERIFY(sim->boxes.shown.isEmpty());
    }

    void loopAtWireSpeedDecodesEveryReply() {
        QVERIFY(started({"--baud", "9600", "--temperature", "21.37", "--humidity", "48.5"}));
        // 100 ms leaves the 22 ms reply room on a loaded machine: a reply still on its way at the
        // next tick is flushed by the next query, as the window always did.
        sim->loop(100);
        runEventLoop(3000);
        sim->click("cmdStopOnce");
        // The reply to the last query takes about 22 ms on the wire.
        runEventLoop(200);

        // Both counters stand at 1 right after Loop, so a label of 29 means 28 queries. Three
        // seconds at 100 ms give about 30 ticks; asking for 20 leaves room for a slow machine.
        const int queries = sim->ticks() - 1;
        const int replies = sim->events() - 1;
        qInfo("loop at 100 ms, 9600 baud, 3 s: %d queries, %d replies decoded", queries, replies);
        QVERIFY2(queries >= 20, qPrintable(QString::number(queries)));
        // Strict equality works both ways: a lost reply leaves too few events, and a reply split
        // over two events gives too many.
        QCOMPARE(replies, queries);
        QCOMPARE(sim->text("txtValue(0)"), QStringLiteral("21.37"));
        QCOMPARE(sim->text("txtValue(1)"), QStringLiteral("48.50"));
        QVERIFY(sim->boxes.shown.isEmpty());
    }

    void calibrationWriteAndReadBack() {
        QVERIFY(started({}));
        // Values the sensor does not hold, so the boxes can only match below if the read has
        // overwritten all four.
        for (int i = 0; i < 4; ++i)
            sim->setText(QStringLiteral("txtsetValue(%1)").arg(i), "9.99");
        sim->click("cmdReadRef");
        QVERIFY(shows("txtsetValue(3)", "1.0000"));
        QCOMPARE(sim->text("txtsetValue(0)"), QStringLiteral("0.00"));
        QCOMPARE(sim->text("txtsetValue(1)"), QStringLiteral("0.00"));
        QCOMPARE(sim->text("txtsetValue(2)"), QStringLiteral("0.00"));

        // The acknowledgement rewrites the typed text in the window's own form.
        sim->setText("txtsetValue(0)", "1.5");
        sim->window->cmdSet_Click(0);
        QVERIFY(shows("txtsetValue(0)", "1.50"));
        sim->setText("txtsetValue(1)", "-2.0");
        sim->window->cmdSet_Click(1);
        // The two boxes have different forms: the first pads to two decimals, 1.5 to 1.50, while
        // the second drops the zero, -2.0 to -2.
        QVERIFY(shows("txtsetValue(1)", "-2"));

        // Emptied so that 1.50 has to come from the read and not from the write before it.
        sim->setText("txtsetValue(0)", "");
        sim->window->cmdREADS_Click(0);
        QVERIFY(shows("txtsetValue(0)", "1.50"));

        sim->setText("txtsetValue(0)", "");
        sim->setText("txtsetValue(1)", "");
        sim->click("cmdReadRef");
        QVERIFY(shows("txtsetValue(0)", "1.50"));
        QCOMPARE(sim->text("txtsetValue(1)"), QStringLiteral("-2"));
        QCOMPARE(sim->text("txtsetValue(3)"), QStringLiteral("1.0000"));
        QVERIFY(sim->boxes.shown.isEmpty());
    }

    void addressChangeThenQueryTheNewStation() {
        QVERIFY(started({"--address", "1", "--temperature", "23.45", "--humidity", "55"}));
        sim->setText("txtSetID(0)", "1");
        sim->setText("txtSetID(1)", "3");
        sim->click("cmdChangeID");
        QVERIFY(shows("txtStationID", "3"));
        QCOMPARE(sim->text("txtSetID(0)"), QStringLiteral("3"));

        sim->click("comDoOnce");
        QVERIFY(shows("txtValue(0)", "23.45"));
        QCOMPARE(sim->text("txtValue(1)"), QStringLiteral("55.00"));
        // Station 3, function 3, start register 0, three registers. The comparison stops before
        // the checksum. The reply below starts with the same station and function, then 6 data
        // bytes, two for each register.
        QVERIFY(sim->text("txtCommand").startsWith("03 03 00 00 00 03 "));
        QVERIFY(sim->text("txtState").startsWith(" 03 03 06 "));
        QVERIFY(sim->boxes.shown.isEmpty());
    }

    void sensorLostWhilePollingThenChosenAgain() {
        const QStringList options{"--temperature", "21.37", "--humidity", "48.5"};
        QVERIFY(started(options));
        sim->loop(50);
        QVERIFY(waitUntil([&] { return sim->ticks() >= 5; }, 3000));
        QVERIFY(shows("txtValue(0)", "21.37"));

        sim->sensor.vanish();
        QVERIFY(waitUntil([&] { return !sim->boxes.shown.isEmpty(); }, 2000));
        QCOMPARE(sim->boxes.texts(), QStringList{ClosedPortMessage});
        QCOMPARE(sim->window->indicatorInFront(), Indicator::NotConnected);
        QVERIFY(!sim->port->PortOpen());

        // Paused: ticks stop at the gate, nothing is counted, the lost line does not spin.
        const int ticks = sim->ticks();
        const int events = sim->events();
        const double cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(500);
        const double cpu = processCpuMs() - cpuBefore;
        qInfo("after the loss: %.1f ms CPU over %lld ms of event loop", cpu, wall.elapsed());
        // A loop spinning on the dead line would burn close to the full 500 ms; 150 ms is under a
        // third of that. The figure covers all threads of the process.
        QVERIFY2(cpu < 150, qPrintable(QString::number(cpu)));
        QCOMPARE(sim->ticks(), ticks);
        QCOMPARE(sim->events(), events);
        QCOMPARE(sim->boxes.shown.size(), 1);

        // Clears the reading from before the loss, so that 21.37 can only reappear through a new
        // reply.
        sim->setText("txtValue(0)", "");
        QVERIFY(sim->sensor.start(sim->linkPath(), options));
        sim->window->Combo1_Click();
        QVERIFY(sim->port->PortOpen());
        // Loop is not clicked again: choosing the port alone must let the ticks past the gate, and
        // the count goes on from where it stopped.
        QVERIFY(waitUntil([&] { return sim->ticks() >= ticks + 3; }, 3000));
        QVERIFY(shows("txtValue(0)", "21.37"));
        // Between a query and its reply the indicator is yellow.
        QVERIFY(waitUntil([&] { return sim->window->indicatorInFront() == Indicator::Connected; },
                          1000));
        QCOMPARE(sim->boxes.shown.size(), 1);
    }

    // The adapter pulled out mid-loop and plugged back: one message, then the technician's next
    // 单次 or 循环 reads again without choosing the port anew, and the loop goes on.
    void sensorPulledThenPluggedBackWorksWithoutChoosingAgain_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("单次") << "comDoOnce";
        QTest::newRow("循环") << "cmdOneM";
    }

    void sensorPulledThenPluggedBackWorksWithoutChoosingAgain() {
        QFETCH(QString, button);
        const QStringList options{"--temperature", "21.37", "--humidity", "48.5"};
        QVERIFY(started(options));
        sim->loop(100);
        QVERIFY(shows("txtValue(0)", "21.37"));

        sim->sensor.vanish();
        // With the path gone too, COM1 leads nowhere until the sensor is started again below.
        QFile::remove(sim->linkPath());
        QVERIFY(waitUntil([&] { return !sim->boxes.shown.isEmpty(); }, 2000));
        // Half a second is about five periods of the 100 ms loop, enough for a repeated message to
        // show up if each tick raised one.
        runEventLoop(500);
        QCOMPARE(sim->boxes.texts(), QStringList{ClosedPortMessage});
        QVERIFY(sim->boxes.shown.first().detail.contains("已断开"));

        const int ticks = sim->ticks();
        sim->setText("txtValue(0)", "");
        QVERIFY(sim->sensor.start(sim->linkPath(), options));
        runEventLoop(300);
        QCOMPARE(sim->ticks(), ticks); // nothing polls until the technician asks
        sim->click(button);
        // Checked without a wait, so the click itself must have reopened the port before it
        // returns.
        QVERIFY(sim->port->PortOpen());
        QVERIFY(shows("txtValue(0)", "21.37"));
        // In the 单次 row this shows that a single request also sets the paused loop going again.
        QVERIFY(waitUntil([&] { return sim->ticks() >= ticks + 3; }, 3000));
        QCOMPARE(sim->boxes.shown.size(), 1);
    }
};

// FrmMain is made of widgets, so this needs the main that creates a GUI application, unlike a test
// of plain values.
QTEST_MAIN(TestAgainstSim)
#include "test_against_sim.moc"
