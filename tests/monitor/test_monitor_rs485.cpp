/*
 * Runs the monitor with two lines on simulated sensors, of which only the second asks for RS-485
 * switching. The log must give the reason that line cannot open, and the metrics must show the
 * first line at work beside it. The log is waited for first, so the scrapes come after the
 * refusal.
 */
#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using tlx::test::httpGet;

// tlx3097-monitor with a line whose port cannot do the RS-485 mode its rs485 setting asks for (a
// pseudo-terminal): that line is down with the reason in the log, the other polls on.
class TestMonitorRs485 : public QObject {
    Q_OBJECT

private slots:
    void aPortWithoutRs485ModeTakesOnlyItsLineDown() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        tlx::test::SimSensor hall;
        tlx::test::SimSensor cellar;
        QVERIFY(hall.start(dir.filePath("hall"), {"--temperature", "21.5"}));
        QVERIFY(cellar.start(dir.filePath("cellar"), {"--address", "5"}));
        const QString config = dir.filePath("monitor.yaml");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two lines differ in the rs485 setting, which only cellar has; hall shows that the
        // same kind of port opens without it.
        file.write(QStringLiteral("lines:\n"
                                  "  - name: hall\n"
                                  "    port: %1\n"
                                  "    interval: 200ms\n"
                                  "    stations: [{station: 1}]\n"
                                  "  - name: cellar\n"
                                  "    port: %2\n"
                                  "    interval: 200ms\n"
                                  "    rs485: {delay_before: 1ms}\n"
                                  "    stations: [{station: 5}]\n"
                                  "http:\n"
                                  "  listen: 127.0.0.1:0\n")
                       .arg(dir.filePath("hall"), dir.filePath("cellar"))
                       .toUtf8());
        // Closed, and so flushed, before the monitor starts and reads it.
        file.close();

        tlx::test::MonitorProcess monitor;
        QVERIFY(monitor.start({"--config", config}));
        const quint16 port = monitor.waitForPort();
        QVERIFY2(port != 0, qPrintable(monitor.log()));
        // The path is escaped since its characters are to be taken literally. The part in round
        // brackets may be any text without a closing bracket, so the exact reason is left open.
        const QRegularExpression refused(
            QStringLiteral("line cellar: cannot open %1: its driver cannot switch the RS-485 "
                           "direction by RTS, which the rs485 setting asks for \\([^)]+\\); "
                           "trying again every second")
                .arg(QRegularExpression::escape(dir.filePath("cellar"))));
        QVERIFY2(monitor.waitForLog(refused).hasMatch(), qPrintable(monitor.log()));

        const QUrl metrics(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
        const auto scrape = [&] { return QString::fromUtf8(httpGet(metrics).value_or("")); };
        const QString hallStation = R"({line="hall",location="",name="",station="1"})";
        // Up to 10 s for the first reading; a scrape that fails gives an empty text and is tried
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(
            scrape().contains("tlx3097_temperature_celsius" + hallStation + " 21.5"), 10000);
        // One scrape for the three checks, so they describe the same moment.
        const QString text = scrape();
        QVERIFY2(text.contains(R"(tlx3097_line_open{line="hall"} 1)"), qPrintable(text));
        QVERIFY2(text.contains(R"(tlx3097_line_open{line="cellar"} 0)"), qPrintable(text));
        // The station behind the closed line is still exported, with up at 0; it does not vanish
        // from the page.
        QVERIFY2(text.contains(R"(tlx3097_up{line="cellar",location="",name="",station="5"} 0)"),
                 qPrintable(text));
        // Said once, not at every try.
        QCOMPARE(monitor.log().count(QStringLiteral("line cellar: cannot open")), 1);
        // A line that never opened does not change the exit code.
        QCOMPARE(monitor.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMonitorRs485)
#include "test_monitor_rs485.moc"
