/*
 * Starts a server on a free loopback port, waits until it accepts a connection, then runs the
 * command-line tool against it and checks exit code and printed text. Both tests take that order,
 * because the tool would otherwise meet a port on which nothing listens yet. The servers are
 * ScopedProcess locals, so they are also stopped when a failed check returns early. One test
 * speaks Modbus TCP to the server itself, the other sends RTU frames through a TCP-to-serial
 * bridge.
 */
#include "support/cli_process.h"
#include "support/net_sim.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx::test;

namespace {

// Whether something accepts connections on the loopback port within the time.
bool listening(quint16 port, int timeoutMs) {
    // The deadline is looked at only between tries, so a call can run over its time by the length
    // of one try and one pause.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each try has a fresh socket, which its destructor closes, so the server sees a short
        // connection without data before the real one.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        // A refused connection fails at once, so without this pause the loop would spin until the
        // server is up.
        QTest::qWait(50);
    }
    return false;
}

} // namespace

// tlx3097-cli against network peers we did not write: pymodbus as a Modbus TCP server, and
// ser2net as a serial device server in front of the simulated sensor's pseudo-terminal.
class TestCliNetworkPeers : public QObject {
    Q_OBJECT

private slots:
    void readsAPymodbusServer() {
        const quint16 port = freeLoopbackPort();
        ScopedProcess server;
        QVERIFY(server.start(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral(TLX_PYMODBUS_SERVER), QString::number(port)}));
        QVERIFY(listening(port, 10000));
        const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        const CliRun read = runCli({"read", "--port", url});
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
        QCOMPARE(read.out, "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 321\n");
        const CliRun params = runCli({"params", "--port", url, "--json"});
        QVERIFY2(params.exitCode == 0, qPrintable(params.err));
        QVERIFY2(params.out.contains("\"word\":10000"), qPrintable(params.out));
        // pymodbus leaves a unit it does not serve unanswered.
        QCOMPARE(runCli({"read", "--port", url, "--address", "2", "--retries", "0"}).exitCode, 4);
    }

    void readsThroughSer2net() {
        // With a path list given, only these two directories are searched and not PATH, which
        // often lacks /usr/sbin for ordinary users.
        const QString ser2net = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        QVERIFY2(!ser2net.isEmpty(), "ser2net is not installed (tools/ensure-deps)");
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("com1"));
        // Locals are destroyed in reverse order: ser2net is stopped first, then the sensor object
        // goes, and the directory with the link and the configuration is removed last.
        SimSensor sensor;
        QVERIFY(sensor.start(link, {"--temperature", "21.5", "--humidity", "40"}));
        const quint16 port = freeLoopbackPort();
        QFile config(dir.filePath(QStringLiteral("ser2net.yaml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("connection: &sensor\n"
                                    "  accepter: tcp,127.0.0.1,%1\n"
                                    "  connector: serialdev,%2,9600n81,local\n")
                         .arg(port)
                         .arg(link)
                         .toUtf8());
        // Closing writes out the buffered text; ser2net reads the file as soon as it starts.
        config.close();
        ScopedProcess server;
        // With -n ser2net stays in the foreground. If it detached, the process started here would
        // end and stop() could no longer reach the real server.
        QVERIFY(server.start(ser2net, {"-n", "-d", "-c", config.fileName(), "-P",
                                       dir.filePath(QStringLiteral("ser2net.pid"))}));
        QVERIFY(listening(port, 10000));
        const QString url = QStringLiteral("rtuovertcp://127.0.0.1:%1").arg(port);
        const CliRun read = runCli({"read", "--port", url});
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
        QCOMPARE(read.out, "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n");
        // The write takes the same path as the read, and only the start of the answer is compared.
        const CliRun set = runCli({"params", "set", "temperature-offset", "-1.5", "--port", url});
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        QVERIFY(set.out.startsWith("temperature-offset -1.5"));
    }
};

QTEST_GUILESS_MAIN(TestCliNetworkPeers)
#include "test_cli_network_peers.moc"
