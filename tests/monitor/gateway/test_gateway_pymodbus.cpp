#include "monitor/gateway/served_line.h"
#include "support/cli_process.h"

#include <QtTest>

using namespace tlx::test;

// Debian's pymodbus, the library of Home Assistant's modbus integration, which we did not
// write, as a client of the monitor's Modbus TCP server.
class TestGatewayPymodbus : public QObject {
    Q_OBJECT

private slots:
    // On one connection, every station of the line from the latest readings, and a unit the
    // line does not have; the monitor's own polls go on.
    void readsEveryStationOfTheLine() {
        ServedLine line;
        QVERIFY(line.start({1, 2, 3, 4}, {}, {"--temperature", "-5.25", "--humidity", "40"}));
        const ServedLine::Mark mark = line.mark();
        QProcess client;
        startCli(client,
                 {TLX_PYMODBUS_CLIENT, QString::number(line.port()), "1", "2", "3", "4", "5"},
                 QStringLiteral("C"), QStringLiteral("/usr/bin/python3"));
        const CliRun run = finishedCli(client, 20000);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, "1: 65011 4000 100\n"
                          "2: 65011 4000 100\n"
                          "3: 65011 4000 100\n"
                          "4: 65011 4000 100\n"
                          "5: exception 10\n");
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }
};

QTEST_GUILESS_MAIN(TestGatewayPymodbus)
#include "test_gateway_pymodbus.moc"
