#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using tlx::test::MonitorProcess;

// tlx3097-monitor polling 30 simulated sensors at 9600 baud: on a line that delivers replies at
// once they fit 1 s (about 780 ms a round), and the log is quiet; behind an emulated USB adapter
// with a 16 ms latency timer every exchange waits for the adapter's next tick (32 ms, 960 ms a
// round even on an idle machine), so at 900 ms, which the wire time alone fits, the rounds
// outlast the interval, and the log says so once with the cause.
class TestLineOverrun : public QObject {
    Q_OBJECT

private slots:
    void overrunIsLoggedWithItsCause_data() {
        QTest::addColumn<QStringList>("adapter");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("overruns");
        QTest::newRow("16 ms latency timer")
            << QStringList{"--adapter-latency", "16"} << "900ms" << true;
        QTest::newRow("replies at once") << QStringList{} << "1s" << false;
    }

    void overrunIsLoggedWithItsCause() {
        QFETCH(QStringList, adapter);
        QFETCH(QString, interval);
        QFETCH(bool, overruns);
        QTemporaryDir dir;
        const QString link = dir.filePath("line");
        QStringList numbers;
        QString stations;
        for (int s = 1; s <= 30; ++s) {
            numbers << QString::number(s);
            stations += QStringLiteral("%1{station: %2}").arg(s > 1 ? ", " : "").arg(s);
        }
        tlx::test::SimSensor sensor;
        QVERIFY(sensor.start(link, QStringList{"--baud", "9600", "--stations", numbers.join(',')} +
                                       adapter));
        QFile config(dir.filePath("monitor.yaml"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("lines:\n- name: hall\n  port: %1\n  interval: %2\n"
                                    "  stations: [%3]\nhttp: {listen: \"127.0.0.1:0\"}\n")
                         .arg(link, interval, stations)
                         .toUtf8());
        config.close();

        MonitorProcess monitor;
        QVERIFY(monitor.start({"--config", config.fileName()}));
        const QRegularExpression overrun(
            "line hall: rounds take ([0-9.]+) ms, longer than the interval of \\d+ ms \\(\\d+ "
            "exchanges in the last 5 rounds, ([0-9.]+) ms each, against 25.8 ms of wire time\\); "
            "likely cause: (.*)\n");
        const auto match = monitor.waitForLog(overrun, overruns ? 15000 : 8000);
        QCOMPARE(match.hasMatch(), overruns);
        if (!overruns)
            return;
        QVERIFY2(match.captured(3).startsWith("replies arrive about") &&
                     match.captured(3).contains("USB adapter's latency timer") &&
                     match.captured(3).contains("tlx3097-cli doctor --port " + link),
                 qPrintable(match.captured(0)));
        qInfo("%s", qPrintable(match.captured(0).trimmed()));
        // Once, not at every round.
        QTest::qWait(3000);
        QCOMPARE(monitor.log().count("rounds take"), 1);
    }
};

QTEST_GUILESS_MAIN(TestLineOverrun)
#include "test_line_overrun.moc"
