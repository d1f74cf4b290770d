/*
 * Runs the command line program as a process against a gateway behind TLS and checks its exit
 * code, standard output and standard error. initTestCase starts the shared gateway_ and lays out a
 * port file in dir_; the rows of commands_data take their URLs and certificate paths from both, so
 * it has to run first, as Qt Test does. The tests of a closing and of a silent server start
 * servers of their own, which leaves the shared one as it was.
 */
#include "support/cli_process.h"
#include "support/secure_gateway.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

using namespace tlx::test;

// tlx3097-cli over Modbus/TCP Security (mbaps://): the simulator's gateway behind socat's TLS,
// certificates of a test CA made by openssl.
class TestCliMbaps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // start returns an empty string on success and otherwise the reason, which the check
        // prints. The two values come back in the readings that commands_data expects.
        const QString why = gateway_.start({"--temperature", "21.5", "--humidity", "40"});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // A ports/comN file naming the URL and, beside it, the files.
        QVERIFY(QDir(dir_.path()).mkpath("ports"));
        // The copies lie next to com3 because its entry names them without a folder.
        for (const char* name : {"client.crt", "client.key", "ca.crt"})
            QVERIFY(QFile::copy(gateway_.pki.path(name),
                                dir_.filePath(QStringLiteral("ports/") + name)));
        QFile entry(dir_.filePath("ports/com3"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(
            (gateway_.tls.url() + "\ncert=client.crt\nkey=client.key\nca=ca.crt\n").toUtf8());
    }

    // The rows expect exit code 0 for success, 2 for options or files that cannot be used and 3
    // for a connection that fails. Both texts are compared only from their start, so a row can
    // stop before a part that may vary, such as the TLS library's own reason.
    void commands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed"); // the start of standard output, on success
        QTest::addColumn<QString>("says");    // the start of the one message, on failure
        const QStringList client = gateway_.clientOptions();
        const QString url = gateway_.tls.url();
        const QString readings = "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n";
        QTest::newRow("read") << QStringList{"read", "--port", url} + client << 0 << readings << "";
        QTest::newRow("params") << QStringList{"params", "--port", url} + client << 0
                                << "temperature-offset 0.00"
                                << "";
        // The handshake has to pass for the name localhost too, since the server's certificate is
        // checked against the host in the URL.
        QTest::newRow("the host by its name")
            << QStringList{"read", "--port", gateway_.tls.url("localhost")} + client << 0
            << readings << "";
        // No client options are passed here, so the certificate, key and CA can only come from the
        // entry.
        QTest::newRow("a ports/comN file with the URL and its files")
            << QStringList{"read", "--port", dir_.filePath("ports/com3")} << 0 << readings << "";
        // The client trusts the CA of its usual options, so this server is turned down on the
        // client's side.
        QTest::newRow("the server's certificate of another CA")
            << QStringList{"read", "--port", gateway_.rogue.url()} + client << 3 << ""
            << "Cannot connect to " + gateway_.rogue.url() +
                   ": the server's certificate failed verification: \"rogue server\" issued by "
                   "\"Other CA\": The issuer certificate of a locally looked up certificate "
                   "could not be found";
        // Here the refusal comes from the server. The expected text ends just before the reason,
        // which is left open.
        QTest::newRow("our certificate of a CA the server does not trust")
            << QStringList{"read", "--port", url} + gateway_.clientOptions(true) << 3 << ""
            << "Cannot connect to " + url +
                   ": the server refused the TLS handshake with our certificate \"stranger\" (" +
                   gateway_.other.path("client.crt") + "): ";
        // mid(2) drops the first option and its value, so this row relies on clientOptions putting
        // --cert first. The row with the missing key file relies on the same order when it keeps
        // just those two with mid(0, 2).
        QTest::newRow("no --cert")
            << QStringList{"read", "--port", url} + client.mid(2) << 2 << ""
            << url + " needs --cert, --key and --ca: the certificate and key this program "
                     "presents, and the CA that issued the server's certificate; --cert is "
                     "missing.";
        QTest::newRow("--ca without mbaps://")
            << QStringList{"read", "--port", gateway_.sim.tcpUrl(), "--ca", "ca.crt"} << 2 << ""
            << "--ca is for an mbaps:// port (Modbus/TCP Security), which " +
                   gateway_.sim.tcpUrl() + " is not.";
        // The certificate and CA exist, so that the key is the one file that can fail. Exit code 2
        // sets this apart from a connection that failed.
        QTest::newRow("a key file that is not there")
            << QStringList{"read", "--port", url} + client.mid(0, 2) +
                   QStringList{"--key", "none.key", "--ca", gateway_.pki.path("ca.crt")}
            << 2 << ""
            << "--port " + url + ": TLS cannot be set up: cannot read none.key: ";
    }
    void commands() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QFETCH(QString, says);
        const CliRun run = runCli(arguments);
        // The exit code is checked first and shows standard error if it differs, which tells more
        // than the two numbers.
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        if (exitCode == 0) {
            QVERIFY2(run.out.left(printed.size()) == printed, qPrintable(run.out));
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
            return;
        }
        // A failed command must print nothing to standard output, so that a caller cannot take
        // part of a result for a reading.
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.startsWith("tlx3097-cli: " + says), qPrintable(run.err));
        // One newline in all means one message on one line, with no warnings beside it.
        QCOMPARE(run.err.count('\n'), 1);
    }

    // Inside TLS the bytes are Modbus TCP's, as over tcp://.
    void traceShowsTheMbapHeader() {
        const CliRun run = runCli(QStringList{"read", "--port", gateway_.tls.url(), "--trace"} +
                                  gateway_.clientOptions());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("> 00 01 00 00 00 06 01 03 00 00 00 03\n"), qPrintable(run.err));
        // The answer carries the simulator's values in hundredths: 08 66 is 2150, for 21.50 °C,
        // and 0F A0 is 4000, for 40.00 %RH. 00 64 is the illuminance of 100. The length 00 09
        // counts the bytes after it.
        QVERIFY2(run.err.contains("< 00 01 00 00 00 09 01 03 06 08 66 0F A0 00 64\n"),
                 qPrintable(run.err));
    }

    // A gateway that closes the connection after each request, as at an idle time-out: TLS
    // says so by its close_notify, and the read back goes out again on a new connection
    // without an attempt lost.
    void connectionClosedAfterEachRequest() {
        SecureGateway closing;
        const QString why = closing.start({"--close-after", "1"});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Setting a parameter takes a write and a read back, so with one request per connection
        // the second needs a new one. With --retries 0 a lost attempt would fail the command.
        const CliRun run = runCli(QStringList{"params", "set", "humidity-offset", "2", "--port",
                                              closing.tls.url(), "--retries", "0"} +
                                  closing.clientOptions());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith("humidity-offset 2"), qPrintable(run.out));
    }

    // A server that takes the connection and never answers the TLS handshake: the connection
    // attempt's time-out ends it, exit code 3, never a wait without end.
    void silentServerTimesOut() {
        QTcpServer silent;
        // The system completes the TCP connection for a listening socket, and nothing in this test
        // reads from it or answers. Without a port given, the system picks a free one, which
        // serverPort then tells.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const CliRun run =
            runCli(QStringList{"read", "--port",
                               QStringLiteral("mbaps://127.0.0.1:%1").arg(silent.serverPort())} +
                   gateway_.clientOptions());
        // The same code as for a refused certificate: a handshake without an answer counts as a
        // failed connection.
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("no connection within a few seconds"), qPrintable(run.err));
    }

private:
    SecureGateway gateway_;
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestCliMbaps)
#include "test_cli_mbaps.moc"
