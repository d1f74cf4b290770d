#include "monitor/gateway/served_line.h"
#include "support/cli_process.h"

#include <QtTest>

using namespace tlx::test;

namespace {

const QString Writers = QStringLiteral("      writers: [\"127.0.0.1/32\"]\n");
const QStringList Readings{"--temperature", "21.5", "--humidity", "40"};
const QString Read = QStringLiteral("temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n");

} // namespace

// tlx3097-cli through the monitor's Modbus TCP server, as a technician reaches a sensor of a line
// the monitor polls, while the monitor's polls of the other stations go on.
class TestGatewayCli : public QObject {
    Q_OBJECT

private slots:
    // read, params and params set at one station of a line of three.
    void readsAndSetsAStation() {
        ServedLine line;
        QVERIFY(line.start({1, 2, 3}, Writers, Readings));
        const ServedLine::Mark mark = line.mark();
        const QStringList at3{"--port", line.url(), "--address", "3"};
        CliRun run = runCli(QStringList{"read"} + at3);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, Read);
        run = runCli(QStringList{"params"} + at3);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith("temperature-offset 0.00 ") &&
                     run.out.contains("\nlight-scaling 1.0000 "),
                 qPrintable(run.out));
        run = runCli(at3 + QStringList{"params", "set", "humidity-offset", "--", "-2"});
        QVERIFY2(run.exitCode == 0 && run.out.startsWith("humidity-offset -2"),
                 qPrintable(run.out + run.err));
        run = runCli(QStringList{"read"} + at3);
        QCOMPARE(run.out, "temperature 21.50 °C\nhumidity 38.00 %RH\nilluminance 100\n");
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    // address set NEW --from OLD to an address free on the line, and back to the station's
    // own: the sensor answers there, and the monitor polls it there under the station's labels.
    void addressChangeIsFollowedByTheMonitor() {
        ServedLine line;
        QVERIFY(line.start({1, 2, 3}, Writers, Readings));
        for (const auto& [from, to] : {std::pair{3, 7}, std::pair{7, 3}}) {
            const ServedLine::Mark mark = line.mark();
            const QString old = QString::number(from);
            const QString now = QString::number(to);
            CliRun run = runCli({"address", "set", now, "--from", old, "--port", line.url()});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(run.out,
                     QStringLiteral("address %1 -> %2, acknowledged by: old, answers at %2\n")
                         .arg(from)
                         .arg(to));
            QVERIFY2(line.logs(QStringLiteral("CLIENT moved station 3 (Room 3) from address %1 to "
                                              "%2; it is polled there until the configuration "
                                              "is read again: write station: %2 in its file")
                                   .arg(from)
                                   .arg(to)),
                     qPrintable(line.log()));
            run = runCli({"read", "--port", line.url(), "--address", now});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(run.out, Read);
            // The old unit names no station now: exit code 3, as from a gateway without it.
            run = runCli({"read", "--port", line.url(), "--address", old});
            QVERIFY2(run.exitCode == 3 && run.err.contains("has no path to unit id " + old),
                     qPrintable(run.err));
            const QString stale = line.staleSince(mark);
            QVERIFY2(stale.isEmpty(), qPrintable(stale));
        }
    }

    void addressChangeRefused_data() {
        QTest::addColumn<QString>("serve");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QString>("exception");
        QTest::addColumn<QString>("logged");
        QTest::newRow("to a station of the line") << Writers << "2"
                                                  << "exception 3"
                                                  << "station 2 is on this line already";
        QTest::newRow("to a sensor the monitor does not poll") << Writers << "4"
                                                               << "exception 3"
                                                               << "a sensor answers at 4 already";
        QTest::newRow("from a client that may not write")
            << QString() << "7"
            << "exception 1"
            << "it may not write (serve.writers); station 3 (Room 3), register 0x0B00";
    }
    void addressChangeRefused() {
        QFETCH(QString, serve);
        QFETCH(QString, newAddress);
        QFETCH(QString, exception);
        QFETCH(QString, logged);
        ServedLine line;
        QVERIFY(line.start({1, 2, 3}, serve, Readings, {1, 2, 3, 4}));
        const ServedLine::Mark mark = line.mark();
        CliRun run = runCli({"address", "set", newAddress, "--from", "3", "--port", line.url()});
        QVERIFY2(run.exitCode == 5 && run.err.contains(exception), qPrintable(run.err));
        QVERIFY2(line.logsRefusal(logged), qPrintable(line.log()));
        run = runCli({"read", "--port", line.url(), "--address", "3"});
        QCOMPARE(run.out, Read);
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    // The address read reaches every sensor of a line: refused where there are several (the
    // command line drops the exception, which comes under unit 250, and finds no sensor);
    // answered by a sensor alone on its line.
    void addressRead_data() {
        QTest::addColumn<QList<int>>("stations");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a line of three")
            << QList<int>{1, 2, 3} << 4 << QString()
            << "every sensor of the line would answer the address read; ask it where the sensor "
               "is alone on its line";
        QTest::newRow("a sensor alone on its line") << QList<int>{5} << 0 << "address 5\n"
                                                    << QString();
    }
    void addressRead() {
        QFETCH(QList<int>, stations);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QFETCH(QString, logged);
        ServedLine line;
        QVERIFY(line.start(stations, {}, Readings));
        const ServedLine::Mark mark = line.mark();
        const CliRun run =
            runCli({"address", "--port", line.url(), "--retries", "0", "--timeout", "300"});
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        QCOMPARE(run.out, printed);
        if (!logged.isEmpty())
            QVERIFY2(line.logsRefusal(logged), qPrintable(line.log()));
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }
};

QTEST_GUILESS_MAIN(TestGatewayCli)
#include "test_gateway_cli.moc"
