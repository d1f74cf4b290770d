#include "monitor/gateway/served_line.h"
#include "sim_e2e/net_window.h"
#include "support/cli_process.h"
#include "support/test_pki.h"

#include <QtTest>

using namespace tlx::test;

namespace {

QByteArray roleExtension(const QByteArray& role) {
    return "1.3.6.1.4.1.50316.802.1=ASN1:UTF8String:" + role + "\n";
}

} // namespace

// The monitor's Modbus/TCP Security listener, asked by Debian's pymodbus (ModbusTlsClient) and
// openssl, which we did not write, with certificates made by openssl for the test: each client
// gets the right of the role its certificate carries, and one the clients' CA did not sign is
// refused at the handshake. The monitor's own polls go on meanwhile.
class TestGatewayTls : public QObject {
    Q_OBJECT

    TestPki pki_;
    TestPki otherPki_;
    ServedLine line_;
    quint16 tlsPort_ = 0;

    CliRun client(const QString& name, const QStringList& requests) {
        const QString cert = name.isEmpty() ? QStringLiteral("-") : pki_.path(name + ".crt");
        const QString key = name.isEmpty() ? QStringLiteral("-") : pki_.path(name + ".key");
        QProcess process;
        startCli(process,
                 QStringList{TLX_PYMODBUS_TLS_CLIENT, QString::number(tlsPort_),
                             pki_.path("ca.crt"), cert, key} +
                     requests,
                 QStringLiteral("C"), QStringLiteral("/usr/bin/python3"));
        return finishedCli(process, 20000);
    }

private slots:
    void initTestCase() {
        QCOMPARE(pki_.start(), QString());
        QCOMPARE(otherPki_.start(), QString());
        QCOMPARE(pki_.issue("monitor", "monitor", true), QString());
        QCOMPARE(pki_.issue("operator", "tech-laptop", false, roleExtension("operator")),
                 QString());
        QCOMPARE(pki_.issue("viewer", "bms", false, roleExtension("viewer")), QString());
        QCOMPARE(pki_.issue("guest", "visitor", false, roleExtension("guest")), QString());
        QCOMPARE(pki_.issue("plain", "no-role", false), QString());
        QCOMPARE(otherPki_.issue("stranger", "stranger", false, roleExtension("operator")),
                 QString());
        const QString tls =
            QStringLiteral("      tls:\n"
                           "        listen: \"127.0.0.1:0\"\n"
                           "        cert_file: %1\n"
                           "        key_file: %2\n"
                           "        client_ca_file: %3\n"
                           "        roles: {operator: write, viewer: read}\n"
                           "        no_role: read\n")
                .arg(pki_.path("monitor.crt"), pki_.path("monitor.key"), pki_.path("ca.crt"));
        QVERIFY(line_.start({1, 2, 3}, tls));
        static const QRegularExpression secured(
            QStringLiteral("line shared: Modbus/TCP Security on 127\\.0\\.0\\.1:(\\d+), "));
        tlsPort_ = static_cast<quint16>(secured.match(line_.log()).captured(1).toUInt());
        QVERIFY2(tlsPort_ != 0, qPrintable(line_.log()));
    }

    // The viewer reads and may not write; a certificate with no role or an unknown one reads
    // only (no_role: read); the operator writes, and the next read shows the new offset.
    void rolesGiveRights_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("role");
        QTest::newRow("viewer") << "viewer"
                                << "bms"
                                << "role viewer";
        QTest::newRow("no role") << "plain"
                                 << "no-role"
                                 << "no role";
        QTest::newRow("unknown role") << "guest"
                                      << "visitor"
                                      << "role guest";
    }

    void rolesGiveRights() {
        QFETCH(QString, name);
        QFETCH(QString, subject);
        QFETCH(QString, role);
        const ServedLine::Mark mark = line_.mark();
        const CliRun run = client(name, {"read:2", "write:2:0x0A05:150", "read:9"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.out, "read 2: 2500 6000 100\n"
                          "write 2: exception 1\n"
                          "read 9: exception 10\n");
        QVERIFY2(line_.logs(QStringLiteral("refused CLIENT (CN=%1, %2): it may not write (%2); "
                                           "station 2 (Room 2), register 0x0A05")
                                .arg(subject, role)),
                 qPrintable(line_.log()));
        const QString stale = line_.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    void operatorWrites() {
        const ServedLine::Mark mark = line_.mark();
        // pymodbus takes the sensor's short acknowledgement for no reply; the log and the next
        // read show what the sensor did.
        client("operator", {"write:3:0x0A05:150"});
        QVERIFY2(line_.logs("CLIENT (CN=tech-laptop, role operator) wrote station 3 (Room 3), "
                            "register 0x0A05: 0 -> 150"),
                 qPrintable(line_.log()));
        const CliRun run = client("viewer", {"read:3"});
        QCOMPARE(run.out, "read 3: 2650 6000 100\n");
        const QString stale = line_.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    // Our command line and the window over mbaps:// with the operator's certificate: an offset
    // written and read back, the address read refused on a line of three, a sensor moved to
    // another address and read there; the viewer's write refused. The other stations stay fresh.
    void commandLineAndWindowThroughMbaps() {
        const ServedLine::Mark mark = line_.mark();
        const QString url = QStringLiteral("mbaps://127.0.0.1:%1").arg(tlsPort_);
        const auto cli = [&](const QString& who, const QStringList& arguments) {
            return runCli(arguments + QStringList{"--port", url, "--cert", pki_.path(who + ".crt"),
                                                  "--key", pki_.path(who + ".key"), "--ca",
                                                  pki_.path("ca.crt")});
        };
        CliRun run =
            cli("operator", {"params", "set", "temperature-offset", "1.5", "--address", "1"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        run = cli("operator", {"read", "--address", "1"});
        QVERIFY2(run.exitCode == 0 && run.out.startsWith("temperature 26.50"),
                 qPrintable(run.out + run.err));
        run = cli("viewer", {"params", "set", "humidity-offset", "2", "--address", "1"});
        QVERIFY2(run.exitCode != 0 && run.err.contains("exception 1"), qPrintable(run.err));
        run = cli("operator", {"address", "set", "7", "--from", "2"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        run = cli("viewer", {"read", "--address", "7"});
        QVERIFY2(run.exitCode == 0 && run.out.startsWith("temperature 25.00"),
                 qPrintable(run.out + run.err));

        NetWindow w;
        QVERIFY(w.start(url + QStringLiteral("\ncert=%1\nkey=%2\nca=%3")
                                  .arg(pki_.path("operator.crt"), pki_.path("operator.key"),
                                       pki_.path("ca.crt"))));
        QVERIFY(waitUntil([&] { return w.port->PortOpen(); }, 5000));
        w.setText("txtStationID", "1");
        w.click("comDoOnce");
        QVERIFY2(w.shows("txtValue(0)", "26.50"), qPrintable(w.text("txtValue(0)")));
        QVERIFY(w.boxes.shown.isEmpty());
        const QString stale = line_.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    // No certificate, or one from another CA: refused at the handshake, said in the log.
    void strangersAreRefusedAtTheHandshake() {
        // Over TLS 1.3 the client may think itself connected until the server's alert.
        const QString out = client({}, {"read:1"}).out;
        QVERIFY2(out == "connect: refused\n" || out == "read 1: error\n", qPrintable(out));
        QTRY_VERIFY_WITH_TIMEOUT(line_.log().contains("at the TLS handshake: "), 5000);
        const int refusedBefore = line_.log().count("at the TLS handshake");
        QProcess openssl;
        openssl.start("openssl",
                      {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(tlsPort_),
                       "-cert", otherPki_.path("stranger.crt"), "-key",
                       otherPki_.path("stranger.key"), "-CAfile", pki_.path("ca.crt"), "-quiet"});
        QVERIFY(openssl.waitForStarted());
        openssl.write("\x00\x01\x00\x00\x00\x06\x01\x03\x00\x00\x00\x03", 12);
        QVERIFY(openssl.waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(line_.log().count("at the TLS handshake"), refusedBefore + 1,
                                  5000);
        QVERIFY2(!line_.log().contains("stranger"), qPrintable(line_.log()));
    }
};

QTEST_MAIN(TestGatewayTls)
#include "test_gateway_tls.moc"
