/*
 * Runs the monitor against simulated network devices and judges it from outside, by the metrics it
 * serves over HTTP and the lines it logs. Each test starts its simulator first, because the
 * ports/comN files or the configuration need the URLs it reports, then writes them to a temporary
 * directory, starts the monitor and asks it for its HTTP port. Checks that depend on polling retry
 * with a fresh scrape until a deadline. The last log checks follow monitor.stop(), when nothing
 * more can be added.
 */
#include "monitor/monitor_process.h"
#include "support/net_sim.h"
#include "support/secure_gateway.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using tlx::test::httpGet;

// tlx3097-monitor polling through the simulator's Modbus TCP gateway (tcp://, and mbaps:// behind
// socat's TLS) and its serial device server (rtuovertcp://, reached through a ports/com3 file),
// as Prometheus scrapes it.
class TestMonitorNetwork : public QObject {
    Q_OBJECT

private slots:
    // A server that closes the connection after every three requests (an idle time-out) is
    // connected to again silently; a station the gateway does not reach is silent; a server
    // that goes away takes both lines down, and they poll again once it is back on its ports.
    void pollsThroughAGatewayAndADeviceServer() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Stations 1 and 2 exist, while the configuration below also asks for station 3, which
        // gives the silent one. The two values are those reads() looks for: 40 %RH is exported as
        // the ratio 0.4.
        const QStringList sensors{"--stations", "1,2", "--temperature", "21.5",
                                  "--humidity", "40",  "--close-after", "3"};
        // Declared before the monitor, so it is destroyed after it: the monitor does not lose its
        // devices while it is still being torn down.
        tlx::test::NetSim sim;
        QVERIFY(sim.start(sensors));
        QVERIFY(QDir(dir.path()).mkdir("ports"));
        // The line's port COM3 is resolved through this file, which holds the URL of the device
        // server. The log then names both, as in "COM3 (url)".
        QVERIFY(writeFile(dir.filePath("ports/com3"), sim.rtuUrl().toUtf8() + "\n"));
        const QString config = dir.filePath("monitor.yaml");
        // Listening on port 0 lets the system pick a free port, so runs side by side do not
        // collide; the price is that the port must be asked for with waitForPort().
        QVERIFY(writeFile(config, QStringLiteral("lines:\n"
                                                 "  - name: gateway\n"
                                                 "    port: %1\n"
                                                 "    interval: 200ms\n"
                                                 "    stations:\n"
                                                 "      - {station: 1, name: Office}\n"
                                                 "      - {station: 3, name: Hall}\n"
                                                 "  - name: server\n"
                                                 "    port: COM3\n"
                                                 "    interval: 200ms\n"
                                                 "    stations: [{station: 2, name: Lab}]\n"
                                                 "http:\n"
                                                 "  listen: 127.0.0.1:0\n")
                                      .arg(sim.tcpUrl())
                                      .toUtf8()));

        tlx::test::MonitorProcess monitor;
        QVERIFY(monitor.start({"--config", config}));
        const quint16 port = monitor.waitForPort();
        QVERIFY2(port != 0, qPrintable(monitor.log()));
        const QUrl metrics(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
        // A failed request gives an empty text, in which no metric is found, so the retrying
        // checks simply scrape again.
        const auto scrape = [&] { return QString::fromUtf8(httpGet(metrics).value_or("")); };
        // Compared as plain text, so the labels must stand in the order the monitor writes them; a
        // location that is not configured still appears, empty.
        const QString office = R"({line="gateway",location="",name="Office",station="1"})";
        const QString lab = R"({line="server",location="",name="Lab",station="2"})";
        const auto reads = [&](const QString& station) {
            const QString text = scrape();
            return text.contains("tlx3097_up" + station + " 1") &&
                   text.contains("tlx3097_temperature_celsius" + station + " 21.5") &&
                   text.contains("tlx3097_relative_humidity_ratio" + station + " 0.4");
        };
        QTRY_VERIFY_WITH_TIMEOUT(reads(office) && reads(lab), 10000);
        // Several polls over connections the server closed in between.
        const auto results = [&](const QString& station, const QString& result) {
            // The result label belongs between name and station, so "ok" for the office gives
            // {line="gateway",location="",name="Office",result="ok",station="1"}.
            const QString labels =
                QString(station).replace(",station=", ",result=\"" + result + "\",station=");
            const QString text = scrape();
            // A counter not yet written counts as 0. Otherwise the text is cut to the matching
            // line and split at spaces, where field 1 is the value; this works because no label
            // used here holds a space.
            const qsizetype at = text.indexOf("tlx3097_exchanges_total" + labels + ' ');
            return at < 0 ? 0 : text.mid(at).section('\n', 0, 0).section(' ', 1, 1).toInt();
        };
        // At three requests to a connection, eight good exchanges on a line need at least three
        // connections, so each line has been reconnected at least twice by now.
        QTRY_VERIFY_WITH_TIMEOUT(results(office, "ok") >= 8 && results(lab, "ok") >= 8, 10000);
        // Must come before vanish(), after which a dropped connection is rightly logged.
        QVERIFY2(!monitor.log().contains("dropped"), qPrintable(monitor.log()));
        // Nothing at station 3 behind the gateway: its exception 11 is the sensor's silence.
        const QString hall = R"({line="gateway",location="",name="Hall",station="3"})";
        QTRY_VERIFY_WITH_TIMEOUT(results(hall, "timeout") >= 1, 10000);
        // Compared only after the first timeout has been counted: a missing counter also reads as
        // 0, so any earlier this would prove nothing.
        QCOMPARE(results(hall, "exception"), 0);
        QVERIFY(scrape().contains("tlx3097_up" + hall + " 0"));

        // Kept so that the simulator can return on the same ports, which the configuration and
        // ports/com3 still name.
        const quint16 tcpPort = sim.tcpPort();
        const quint16 rtuPort = sim.rtuPort();
        sim.vanish();
        QTRY_VERIFY_WITH_TIMEOUT(scrape().contains("tlx3097_up" + office + " 0") &&
                                     scrape().contains("tlx3097_up" + lab + " 0"),
                                 10000);
        // A station that is down loses its temperature series altogether; a last value left
        // standing would look like a fresh reading to whoever scrapes it.
        QVERIFY(!scrape().contains("tlx3097_temperature_celsius" + office));
        QVERIFY(!scrape().contains("tlx3097_temperature_celsius" + lab));

        // Awaited while the simulator is still gone, since an attempt made after its return could
        // succeed. The URL is escaped because its dots would otherwise match any character, and
        // ".*" leaves room for further detail after the refusal.
        QVERIFY2(monitor
                     .waitForLog(QRegularExpression("line gateway: cannot open " +
                                                    QRegularExpression::escape(sim.tcpUrl()) +
                                                    ": the connection was refused.*; trying "
                                                    "again every second, each attempt up to 3 s"))
                     .hasMatch(),
                 qPrintable(monitor.log()));
        // The same sensor values as before, so reads() serves unchanged to show that both lines
        // recovered by themselves, without a restart of the monitor.
        QVERIFY(sim.start(sensors, tcpPort, rtuPort));
        QTRY_VERIFY_WITH_TIMEOUT(reads(office) && reads(lab), 15000);
        QCOMPARE(monitor.stop(), 0);
        const QString log = monitor.log();
        // The gateway line is named by its URL alone, as the configuration gives it directly; the
        // other line by COM3 with the URL from its file in brackets.
        for (const QString& said :
             {"line gateway: the connection to " + sim.tcpUrl() +
                  " dropped; connecting again every second, each attempt up to 3 s",
              "line server: the connection to COM3 (" + sim.rtuUrl() + ") dropped",
              "line server: COM3 (" + sim.rtuUrl() + ") is open; polling"})
            QVERIFY2(log.contains(said), qPrintable(log));
    }

    // mbaps:// through ports/comN files naming its certificate, key and CA: the round's first
    // request goes out as the server's session ticket says it took our certificate, and the
    // connection holds; a server certificate of another CA is said once, naming it.
    void pollsOverModbusTcpSecurity() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        tlx::test::SecureGateway gateway;
        // Returns the reason of a failure, empty when the gateway is up.
        const QString why = gateway.start({"--temperature", "21.5", "--humidity", "40"});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QDir(dir.path()).mkdir("ports"));
        // What follows the URL in each port file. The arguments are filled into this part before
        // the URL is put in front, so a percent sign in the URL would stay untouched.
        const QString files = "\ncert=%1\nkey=%2\nca=%3\n";
        const QString client = gateway.pki.path("client");
        // Both files give the same client certificate, key and CA, so the two lines differ only in
        // the server they reach.
        for (const auto& [entry, url] : {std::pair{"ports/com3", gateway.tls.url()},
                                         std::pair{"ports/com4", gateway.rogue.url()}})
            QVERIFY(writeFile(
                dir.filePath(entry),
                (url + files.arg(client + ".crt", client + ".key", gateway.pki.path("ca.crt")))
                    .toUtf8()));
        const QString config = dir.filePath("monitor.yaml");
        // Neither station has a name, hence the empty name label in the metrics looked for below.
        QVERIFY(writeFile(config, "lines:\n"
                                  "  - {name: secure, port: COM3, interval: 200ms, stations: "
                                  "[{station: 1}]}\n"
                                  "  - {name: rogue, port: COM4, stations: [{station: 1}]}\n"
                                  "http:\n"
                                  "  listen: 127.0.0.1:0\n"));

        tlx::test::MonitorProcess monitor;
        QVERIFY(monitor.start({"--config", config}));
        const quint16 port = monitor.waitForPort();
        QVERIFY2(port != 0, qPrintable(monitor.log()));
        const QUrl metrics(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
        // Ends with the space before the value, so that the number begins right after the match.
        const QString ok =
            R"(tlx3097_exchanges_total{line="secure",location="",name="",result="ok",station="1"} )";
        const auto oks = [&] {
            const QString text = QString::fromUtf8(httpGet(metrics).value_or(""));
            const qsizetype at = text.indexOf(ok);
            return at < 0 ? 0 : text.mid(at + ok.size()).section('\n', 0, 0).toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(oks() >= 8, 10000);
        QVERIFY(QString::fromUtf8(httpGet(metrics).value_or(""))
                    .contains(R"(tlx3097_temperature_celsius{line="secure",location="",)"
                              R"(name="",station="1"} 21.5)"));
        // The message gives the certificate's own name and its issuer. The brackets around the URL
        // are escaped by hand, the URL itself by escape().
        QVERIFY2(monitor
                     .waitForLog(QRegularExpression(
                         "line rogue: cannot open COM4 \\(" +
                         QRegularExpression::escape(gateway.rogue.url()) +
                         "\\): the server's certificate failed verification: \"rogue server\" "
                         "issued by \"Other CA\": .*; trying again every second"))
                     .hasMatch(),
                 qPrintable(monitor.log()));
        QCOMPARE(monitor.stop(), 0);
        const QString log = monitor.log();
        // A drop would be logged with this beginning, as the first test shows, so its absence
        // means the polls above shared one unbroken connection.
        QVERIFY2(!log.contains("line secure: the connection"), qPrintable(log));
        // Attempts go on every second, yet the unchanged failure is logged only once.
        QCOMPARE(log.count("line rogue: cannot open"), 1);
    }

private:
    // True only if every byte was taken. The file is closed, and so flushed, on return, before the
    // monitor is started to read it.
    static bool writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
};

// Makes a main() with a QCoreApplication, which needs no display. The .moc is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMonitorNetwork)
#include "test_monitor_network.moc"
