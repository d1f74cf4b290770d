#include "support/cli_process.h"
#include "support/net_sim.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tlx::test;

namespace {

// The simulated sensor's readings: 21.50 °C, 40.00 %Rh.
const QStringList Readings{"--temperature", "21.5", "--humidity", "40"};

} // namespace

// tlx3097-cli through the simulator's gateway (tcp://) and serial device server (rtuovertcp://).
class TestCliNetwork : public QObject {
    Q_OBJECT

private slots:
    // What a command gets through either endpoint, whatever the server does to the segments.
    void commandsOverBothEndpoints_data() {
        QTest::addColumn<bool>("modbusTcp");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        for (const bool tcp : {true, false}) {
            const QString via = tcp ? "tcp: " : "rtuovertcp: ";
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(via + QString::fromLatin1(name))) << tcp;
            };
            row("values") << Readings << QStringList{"read"} << 0
                          << "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n";
            row("reply split into one-byte segments")
                << Readings + QStringList{"--split"} << QStringList{"read"} << 0
                << "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n";
            // The first reply is held back and comes in one segment with the retry's.
            row("stale reply merged ahead of the current one")
                << Readings + QStringList{"--merge"}
                << QStringList{"read", "--timeout", "300", "--json"} << 0
                << "{\"humidity\":40,\"illuminance\":100,\"station\":1,\"temperature\":21.5}\n";
            row("the short write acknowledgement, then the read back")
                << Readings << QStringList{"params", "set", "temperature-offset", "-1.5"} << 0
                << "temperature-offset -1.5";
            row("the address read")
                << QStringList{"--address", "9"} << QStringList{"address"} << 0 << "address 9\n";
            row("an address change")
                << QStringList{} << QStringList{"address", "set", "7", "--from", "1"} << 0
                << "address 1 -> 7, acknowledged by: old, answers at 7\n";
            row("a station that is not there")
                << Readings << QStringList{"read", "--address", "5", "--retries", "0"} << 4 << "";
            // A gateway idle time-out between the write and its read back.
            row("connection closed after each request")
                << Readings + QStringList{"--close-after", "1"}
                << QStringList{"params", "set", "humidity-offset", "2"} << 0 << "humidity-offset 2";
        }
        QTest::newRow("rtuovertcp: noise ahead of every reply")
            << false << Readings + QStringList{"--noise-ahead", "5"} << QStringList{"read"} << 0
            << "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n";
    }
    void commandsOverBothEndpoints() {
        QFETCH(bool, modbusTcp);
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        NetSim sim;
        QVERIFY(sim.start(simOptions));
        const CliRun run = runCli(arguments + QStringList{"--port", sim.url(modbusTcp)});
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        // Offsets may be printed with their decimals.
        QVERIFY2(run.out.left(printed.size()) == printed, qPrintable(run.out));
    }

    // Every reply comes after the time-out: over Modbus TCP it arrives during the next attempt
    // with the earlier transaction's id and is dropped, never taken for a reading.
    void lateReplyToAnEarlierTransactionIsNeverTaken() {
        NetSim sim;
        QVERIFY(sim.start(Readings + QStringList{"--late", "100", "--late-ms", "300"}));
        const CliRun run = runCli(
            {"read", "--port", sim.tcpUrl(), "--timeout", "200", "--retries", "3", "--trace"});
        QCOMPARE(run.exitCode, 4);
        QVERIFY(run.out.isEmpty());
        // Transaction 1's reply came while transaction 2 or later was awaited.
        static const QRegularExpression staleReply(
            QStringLiteral(R"(< 00 01 00 00 00 09 01 03 06 )"));
        static const QRegularExpression laterRequest(
            QStringLiteral(R"(> 00 0[2-4] 00 00 00 06 01 03)"));
        const qsizetype stale = staleReply.match(run.err).capturedStart();
        QVERIFY2(stale > 0, qPrintable(run.err));
        QVERIFY(laterRequest.match(run.err).capturedStart() < stale);
    }

    // --trace: every frame with its time, direction and bytes, the MBAP header too.
    void traceShowsEveryFrame_data() {
        QTest::addColumn<bool>("modbusTcp");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("received");
        QTest::newRow("tcp") << true << "> 00 01 00 00 00 06 01 03 00 00 00 03"
                             << "< 00 01 00 00 00 09 01 03 06 08 66 0F A0 00 64";
        QTest::newRow("rtuovertcp") << false << "> 01 03 00 00 00 03 05 CB"
                                    << "< 01 03 06 08 66 0F A0 00 64";
    }
    void traceShowsEveryFrame() {
        QFETCH(bool, modbusTcp);
        QFETCH(QString, sent);
        QFETCH(QString, received);
        NetSim sim;
        QVERIFY(sim.start(Readings));
        const CliRun run = runCli({"read", "--port", sim.url(modbusTcp), "--trace"});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression shape(
            QStringLiteral(R"(^tlx3097-cli: \d\d:\d\d:\d\d\.\d{3} [<>]( [0-9A-F]{2})+$)"));
        for (const QString& line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(lines.value(0).endsWith(sent), qPrintable(run.err));
        QVERIFY2(lines.value(1).contains(received), qPrintable(run.err));
    }

    // --pause: the least time from the end of one exchange to the next request, on both
    // transports; here from the write's acknowledgement to the read back.
    void pauseHoldsTheNextRequestBack_data() {
        QTest::addColumn<bool>("modbusTcp");
        QTest::newRow("tcp") << true;
        QTest::newRow("rtuovertcp") << false;
    }
    void pauseHoldsTheNextRequestBack() {
        QFETCH(bool, modbusTcp);
        NetSim sim;
        QVERIFY(sim.start(Readings));
        const CliRun run = runCli({"params", "set", "temperature-offset", "-1.5", "--port",
                                   sim.url(modbusTcp), "--pause", "300", "--trace"});
        QCOMPARE(run.exitCode, 0);
        // "tlx3097-cli: 22:55:16.834 > ..." for the write, its acknowledgement, the read back.
        QList<QTime> times;
        for (const QString& line : run.err.split('\n', Qt::SkipEmptyParts))
            times.append(QTime::fromString(line.section(' ', 1, 1), "hh:mm:ss.zzz"));
        QVERIFY2(times.size() >= 3 && run.err.section('\n', 2, 2).contains(" > "),
                 qPrintable(run.err));
        const int held = (times[1].msecsTo(times[2]) + 86'400'000) % 86'400'000;
        QVERIFY2(held >= 300, qPrintable(run.err));
    }

    void connectionErrors_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        const QString closed = QString::number(freeLoopbackPort());
        QTest::newRow("refused, tcp") << "tcp://127.0.0.1:" + closed << 3 << "refused";
        QTest::newRow("refused, rtuovertcp") << "rtuovertcp://[::1]:" + closed << 3 << "refused";
        QTest::newRow("no port for rtuovertcp")
            << "rtuovertcp://127.0.0.1" << 2 << "needs a TCP port";
        QTest::newRow("IPv6 without brackets") << "tcp://::1:502" << 2 << "in brackets";
        QTest::newRow("port out of range") << "tcp://127.0.0.1:70000" << 2 << "1 to 65535";
        QTest::newRow("unknown scheme") << "udp://127.0.0.1:502" << 2 << "only rtuovertcp://";
    }
    void connectionErrors() {
        QFETCH(QString, port);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const CliRun run = runCli({"read", "--port", port});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
    }

    // The gateway goes away during a log, then for a while takes no new connection (each
    // attempt waits out the connect time-out), then comes back on the same port. As on a serial
    // line, every round of the outage has one disconnected row per station; one message says
    // the connection dropped, one that it is made again.
    void logGoesOnAfterTheConnectionDrops() {
        QTemporaryDir dir;
        const QString csv = dir.filePath("room.csv");
        const QStringList sensors = Readings + QStringList{"--stations", "1,2"};
        NetSim sim;
        QVERIFY(sim.start(sensors));
        const quint16 port = sim.tcpPort();
        QProcess cli;
        startCli(cli, {"log", "--port", sim.tcpUrl(), "--address", "1,2", "--interval", "100",
                       "--output", csv});
        const auto rows = [&](const QString& status) {
            return fileLines(csv).filter(',' + status).size();
        };
        QVERIFY(waitFor([&] { return rows("ok") >= 4; }, 10000));
        sim.vanish();
        {
            // A full accept queue: the connections asked for are never made.
            QTcpServer unresponsive;
            unresponsive.setListenBacklogSize(0);
            QVERIFY(unresponsive.listen(QHostAddress::LocalHost, port));
            unresponsive.pauseAccepting();
            QTcpSocket queued;
            queued.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(queued.waitForConnected(3000));
            QVERIFY(waitFor([&] { return rows("disconnected") >= 2; }, 10000));
            QTest::qWait(3500);
        }
        const int before = rows("ok");
        QVERIFY(sim.start(sensors, port));
        QVERIFY(waitFor([&] { return rows("ok") >= before + 4; }, 15000));
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        const CliRun run = finishedCli(cli, 10000);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(
            run.err.count("dropped; trying to connect again every second, each attempt up to 3 s."),
            1);
        QCOMPARE(run.err.count("is made again; polling goes on"), 1);
        QCOMPARE(rows("timeout") + rows("crc") + rows("badreply"), 0);

        // Rows come in rounds of station 1 then 2, and the outage has a station's row about
        // every interval (100 ms), not one per attempt to connect (1 s).
        const QStringList lines = fileLines(csv).mid(1);
        QVERIFY(lines.size() % 2 == 0);
        QList<QDateTime> lost;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].section(',', 1, 1).toInt(), 1 + i % 2);
            if (i % 2 == 0 && lines[i].endsWith(",disconnected"))
                lost.append(QDateTime::fromString(lines[i].section(',', 0, 0), Qt::ISODateWithMs));
        }
        QVERIFY(lost.size() >= 20);
        const qint64 outageMs = lost.first().msecsTo(lost.last());
        QVERIFY2(lost.size() >= outageMs / 200,
                 qPrintable(QStringLiteral("%1 rows in %2 ms").arg(lost.size()).arg(outageMs)));
    }

    // A gateway that closes idle connections after each request: log reconnects silently.
    void idleClosedConnectionIsMadeAgainSilently() {
        QTemporaryDir dir;
        const QString csv = dir.filePath("room.csv");
        NetSim sim;
        QVERIFY(sim.start(Readings + QStringList{"--close-after", "1"}));
        const CliRun run = runCli(
            {"log", "--port", sim.tcpUrl(), "--interval", "100", "--count", "5", "--output", csv});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fileLines(csv).filter(",ok").size(), 5);
        QVERIFY2(!run.err.contains("dropped"), qPrintable(run.err));
    }

    void scanTriesStationsOnly() {
        NetSim sim;
        QVERIFY(sim.start(Readings + QStringList{"--stations", "1,7"}));
        const CliRun run = runCli({"scan", "--port", sim.tcpUrl(), "--range", "1-8"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, "baud\tstation\treading\n-\t1\t21.50 °C, 40.00 %RH\n"
                          "-\t7\t21.50 °C, 40.00 %RH\n");
        QVERIFY2(run.err.contains("8 stations"), qPrintable(run.err));
        QVERIFY(!run.err.contains("baud"));
    }

    void doctorThroughTheNetwork_data() {
        QTest::addColumn<bool>("modbusTcp");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("conclusion");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("tcp: answers") << true << Readings << "ok" << 0;
        QTest::newRow("rtuovertcp: answers") << false << Readings << "ok" << 0;
        QTest::newRow("tcp: the gateway names the silence")
            << true << QStringList{"--stations", "none"} << "gateway-no-answer" << 4;
        QTest::newRow("rtuovertcp: silence behind the server")
            << false << QStringList{"--stations", "none"} << "silent" << 4;
        QTest::newRow("rtuovertcp: the server's serial side at another rate")
            << false << QStringList{"--baud", "19200", "--sensor-baud", "9600"} << "garbled" << 5;
        QTest::newRow("tcp: nothing listens") << true << QStringList{} << "refused" << 3;
    }
    void doctorThroughTheNetwork() {
        QFETCH(bool, modbusTcp);
        QFETCH(QStringList, simOptions);
        QFETCH(QString, conclusion);
        QFETCH(int, exitCode);
        NetSim sim;
        QString url = "tcp://127.0.0.1:" + QString::number(freeLoopbackPort());
        if (conclusion != "refused") {
            QVERIFY(sim.start(simOptions));
            url = sim.url(modbusTcp);
        }
        const CliRun run = runCli({"doctor", "--port", url, "--timeout", "300", "--json"});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains("\"conclusion\":\"" + conclusion + "\""), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "test_cli_network.moc"
