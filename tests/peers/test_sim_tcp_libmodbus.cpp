/*
 * Runs the simulator and a libmodbus client as separate processes and judges them by what the
 * client prints. The simulator's first output line is a tcp URL; its host and port become the
 * client's first arguments, followed by unit, start register and count. That line must therefore
 * be read before a client is started.
 */
#include "scoped_process.h"

#include <QProcess>
#include <QUrl>
#include <QtTest>

// libmodbus, which we did not write, as a Modbus TCP client of the simulator's gateway
// (--listen-tcp): its MBAP header, unit ids and gateway exception must be what libmodbus reads.
class TestSimTcpLibmodbus : public QObject {
    Q_OBJECT

private slots:
    void readsThroughTheGateway_data() {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("read"); // unit, start, count
        QTest::addColumn<QString>("printed");
        // The client prints raw register words, so 21.5 appears as 2150 and 40 as 4000.
        const QStringList sensor{"--temperature", "21.5", "--humidity", "40",
                                 "--illuminance", "321"};
        QTest::newRow("readings") << sensor << QStringList{"1", "0", "3"} << "2150 4000 321";
        QTest::newRow("calibration block") << sensor << QStringList{"1", "5", "4"} << "0 0 0 10000";
        // TCP keeps no message boundaries, so the client must put the same reply together from
        // single bytes.
        QTest::newRow("reply split into one-byte segments")
            << sensor + QStringList{"--split"} << QStringList{"1", "0", "3"} << "2150 4000 321";
        QTest::newRow("sensor at station 7 only")
            << sensor + QStringList{"--address", "7"} << QStringList{"7", "0", "2"} << "2150 4000";
        // The sensor answers at unit 1 unless --address says otherwise, so nobody replies for unit
        // 2 and the gateway has to report that itself.
        QTest::newRow("no sensor at the unit id: gateway exception 0x0B")
            << sensor << QStringList{"2", "0", "3"} << "error: Target device failed to respond";
        // Five registers from 7 would reach 11, but the map ends at 8. This error comes from the
        // sensor, not the gateway.
        QTest::newRow("register beyond the map")
            << sensor << QStringList{"1", "7", "5"} << "error: Illegal data address";
    }
    void readsThroughTheGateway() {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, read);
        QFETCH(QString, printed);
        ScopedProcess sim;
        // Port 0 lets the system pick a free port, so parallel test runs do not collide.
        QVERIFY(sim.start(TLX_SIM_PROGRAM, simOptions + QStringList{"--listen-tcp", "0"}));
        const QUrl url(sim.readLine());
        // Stops here if the simulator printed something other than its URL.
        QCOMPARE(url.scheme(), "tcp");
        QProcess client;
        client.start(TLX_LIBMODBUS_TCP_CLIENT,
                     QStringList{url.host(), QString::number(url.port())} + read);
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed(), printed);
    }

    // Two clients at once, as a gateway serves a SCADA poller and a technician's laptop.
    void servesSeveralClients() {
        ScopedProcess sim;
        QVERIFY(sim.start(TLX_SIM_PROGRAM,
                          {"--listen-tcp", "0", "--bind", "127.0.0.1", "--baud", "9600"}));
        const QUrl url(sim.readLine());
        QList<QProcess*> clients;
        // All clients are started before the first is waited for, so their connections can
        // overlap.
        for (int i = 0; i < 4; ++i) {
            // The test object owns the process, so it is still deleted when a failed check returns
            // early.
            auto* client = new QProcess(this);
            client->start(TLX_LIBMODBUS_TCP_CLIENT,
                          {url.host(), QString::number(url.port()), "1", "0", "2"});
            clients.append(client);
        }
        for (QProcess* client : clients) {
            QVERIFY(client->waitForFinished(10000));
            // No readings are given on the command line, so these are the defaults: 25.00 and
            // 60.00 in hundredths.
            QCOMPARE(QString::fromLocal8Bit(client->readAllStandardOutput()).trimmed(),
                     "2500 6000");
        }
    }
};

QTEST_GUILESS_MAIN(TestSimTcpLibmodbus)
#include "test_sim_tcp_libmodbus.moc"
