/*
 * Feeds YAML texts to parseConfig together with the folder that relative paths start from, and
 * checks the ConfigLoad that comes back. A readable text gives a config, possibly with warnings; a
 * faulty one gives no config but a list of errors, each with a line and column counted from 1.
 * Most faults are table rows built from a few shared beginnings, so the expected line numbers
 * depend on how many lines those beginnings have. The examples shipped with the packages go
 * through loadConfigFile instead, from their real files.
 */
#include "monitor/config_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx::monitor;

// The monitor's configuration file: a whole file read into its fields, and faulty files refused
// with the line and column of each fault.
class TestConfigFile : public QObject {
    Q_OBJECT

private slots:
    void readsEveryField();
    void defaultsWhereTheFileIsSilent();
    void shippedExampleReads_data();
    void shippedExampleReads();
    void refusesFaultyFiles_data();
    void refusesFaultyFiles();
    void reportsEveryFault();
    void oneLinePerPort_data();
    void oneLinePerPort();
    void rs485Mapping_data();
    void rs485Mapping();
    void writesBeyondThisMachineWithoutTls_data();
    void writesBeyondThisMachineWithoutTls();
};

// The values are chosen to differ from the defaults checked in the next test, such as 19200
// against 9600 baud and 90 days against 30, so that a key which is parsed but not stored shows up
// as a failure.
void TestConfigFile::readsEveryField() {
    const QByteArray yaml = R"(
lines:
  - name: hall
    port: /dev/ttyUSB0
    baud: 19200
    interval: 2s
    timeout: 150ms
    retries: 0
    stations:
      - {station: 1, name: Office, location: "Floor 2"}
      - station: 30
    serve:
      listen: "0.0.0.0:1502"
      writers: ["127.0.0.1", "10.4.0.0/16"]
      max_age: 3s
      forwards_per_round: 2
  - name: cellar-2
    port: rtuovertcp://gateway.local:4001
    interval: 500
    stations: [{station: 7}]
http:
  listen: "[::1]:9100"
mqtt:
  host: broker.local
  port: 8883
  client_id: monitor-a
  topic_prefix: site/tlx3097
  discovery: no
  discovery_prefix: ha
  credentials_file: mqtt.credentials
  ca_file: /etc/ssl/ca.pem
  keepalive: 30
  qos: 0
history:
  path: history/monitor.sqlite
  retention: 90d
)";
    const ConfigLoad load = parseConfig(yaml, "/etc/tlx3097");
    // value(0) gives a default-made error when the list is empty, so the message can be built even
    // when the load succeeded.
    QVERIFY2(load.config, qPrintable(load.errors.value(0).message));
    // The reference points into the optional inside load, which therefore has to live as long as c
    // is used.
    const MonitorConfig& c = *load.config;
    QCOMPARE(c.lines.size(), 2);
    const LineConfig& hall = c.lines[0];
    QCOMPARE(hall.name, "hall");
    QCOMPARE(hall.endpoint, "/dev/ttyUSB0");
    QCOMPARE(hall.baud, 19200);
    // Durations are stored in milliseconds: "2s" becomes 2000, and the bare 500 of the second line
    // is taken as milliseconds already.
    QCOMPARE(hall.interval, std::chrono::milliseconds(2000));
    QCOMPARE(hall.timeout, std::chrono::milliseconds(150));
    QCOMPARE(hall.retries, 0);
    QCOMPARE(hall.stations.size(), 2);
    QCOMPARE(hall.stations[0].station, 1);
    QCOMPARE(hall.stations[0].name, "Office");
    QCOMPARE(hall.stations[0].location, "Floor 2");
    QCOMPARE(hall.stations[1].station, 30);
    // A station without a name keeps an empty one here; a name for display is made up elsewhere,
    // as in the discovery payload.
    QVERIFY(hall.stations[1].name.isEmpty());
    QVERIFY(hall.serve);
    QCOMPARE(hall.serve->address, std::optional<QString>("0.0.0.0"));
    QCOMPARE(hall.serve->port, 1502);
    QCOMPARE(hall.serve->writers.size(), 2);
    QVERIFY(QHostAddress("127.0.0.1").isInSubnet(hall.serve->writers[0]));
    QVERIFY(!QHostAddress("127.0.0.2").isInSubnet(hall.serve->writers[0]));
    QVERIFY(QHostAddress("10.4.200.1").isInSubnet(hall.serve->writers[1]));
    QCOMPARE(hall.serve->maxAge, std::chrono::milliseconds(3000));
    QCOMPARE(hall.serve->forwardsPerRound, 2);
    // The YAML does not give this key; the value is the default of a serve mapping.
    QCOMPARE(hall.serve->maxConnections, 16);
    QVERIFY(!c.lines[1].serve);
    QCOMPARE(c.lines[1].endpoint, "rtuovertcp://gateway.local:4001");
    QCOMPARE(c.lines[1].interval, std::chrono::milliseconds(500));
    // The brackets only separate an IPv6 address from its port in the file and are gone from the
    // stored address.
    QCOMPARE(c.http.address, "::1");
    QCOMPARE(c.http.port, 9100);
    QVERIFY(c.mqtt.enabled);
    QCOMPARE(c.mqtt.host, "broker.local");
    QCOMPARE(c.mqtt.port, 8883);
    QCOMPARE(c.mqtt.clientId, "monitor-a");
    QCOMPARE(c.mqtt.topicPrefix, "site/tlx3097");
    // The YAML word "no" counts as false, not as a text.
    QVERIFY(!c.mqtt.discovery);
    QCOMPARE(c.mqtt.discoveryPrefix, "ha");
    // A relative path is joined to the folder passed to parseConfig, while the absolute ca_file
    // below stays as written.
    QCOMPARE(c.mqtt.credentialsFile, "/etc/tlx3097/mqtt.credentials");
    QCOMPARE(c.mqtt.caFile, "/etc/ssl/ca.pem");
    QCOMPARE(c.mqtt.keepAliveSeconds, 30);
    QCOMPARE(c.mqtt.qos, 0);
    QCOMPARE(c.history.path, "/etc/tlx3097/history/monitor.sqlite");
    // 90d is 24 * 90 = 2160 hours.
    QCOMPARE(c.history.retention, std::chrono::hours(24 * 90));
}

void TestConfigFile::defaultsWhereTheFileIsSilent() {
    const ConfigLoad load =
        parseConfig("lines:\n- {name: a, port: COM1, stations: [{station: 1}]}\n", "/tmp");
    QVERIFY(load.config);
    const LineConfig& line = load.config->lines[0];
    QCOMPARE(line.baud, 9600);
    QCOMPARE(line.interval, std::chrono::milliseconds(1000));
    // An absent timeout stays an empty optional, so users of the config can tell "not set" from a
    // number.
    QVERIFY(!line.timeout);
    QCOMPARE(line.retries, 1);
    QCOMPARE(load.config->http.address, "127.0.0.1");
    QCOMPARE(load.config->http.port, 9797);
    // Without a history section the path is empty, although the retention still has its default of
    // 30 days.
    QVERIFY(load.config->history.path.isEmpty());
    QCOMPARE(load.config->history.retention, std::chrono::hours(24 * 30));
    QVERIFY(!load.config->mqtt.enabled);

    // The bare key mqtt, with no value at all, is enough to switch MQTT on with its defaults;
    // leaving the key out keeps it off.
    const ConfigLoad bare =
        parseConfig("lines:\n- {name: a, port: COM1, stations: [{station: 1}]}\nmqtt:\n", "/tmp");
    QVERIFY(bare.config && bare.config->mqtt.enabled);
    QCOMPARE(bare.config->mqtt.host, "127.0.0.1");
}

// The Debian package's example and the Windows zip's, each in its folder of packaging/.
void TestConfigFile::shippedExampleReads_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("Debian package") << "monitor";
    QTest::newRow("Windows zip") << "windows";
}

void TestConfigFile::shippedExampleReads() {
    QFETCH(QString, folder);
    // TLX_EXAMPLES has to be a string literal defined by the build, because it is joined to "/" as
    // adjacent literals.
    const ConfigLoad load = loadConfigFile(TLX_EXAMPLES "/" + folder + "/monitor.yaml");
    QVERIFY2(
        load.config,
        qPrintable(load.errors.isEmpty() ? QString() : configErrorText("example", load.errors[0])));
    QVERIFY(!load.config->lines.isEmpty());
    // The examples must keep HTTP on the loopback address, so a fresh installation is not
    // reachable from other machines through it.
    QCOMPARE(load.config->http.address, "127.0.0.1");
}

void TestConfigFile::refusesFaultyFiles_data() {
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // The message column holds a fragment that the first error's text must contain, not the whole
    // text.
    QTest::addColumn<QString>("message");

    const QByteArray head = "lines:\n  - name: a\n    port: /dev/ttyUSB0\n";
    QTest::newRow("not YAML") << QByteArray("lines: [a, b\n") << 2 << 1 << "";
    QTest::newRow("empty file") << QByteArray("") << 1 << 1 << "empty";
    QTest::newRow("not a mapping") << QByteArray("- a\n") << 1 << 1 << "must be a mapping";
    // An unknown key is reported at the key itself, a bad value at the value.
    QTest::newRow("unknown top key")
        << QByteArray("lines: [{name: a, port: COM1, stations: [{station: 1}]}]\nhttps: {}\n") << 2
        << 1 << "unknown key \"https\"";
    // A missing key has no place of its own, so the error points to the start of the mapping that
    // lacks it.
    QTest::newRow("no lines") << QByteArray("http: {listen: \"127.0.0.1:1\"}\n") << 1 << 1
                              << "needs the key lines";
    QTest::newRow("lines not a list") << QByteArray("lines: 5\n") << 1 << 8 << "must be a list";
    QTest::newRow("unknown line key") << head + "    speed: 9600\n    stations: [{station: 1}]\n"
                                      << 4 << 5 << "unknown key \"speed\"";
    QTest::newRow("baud not a number") << head + "    baud: fast\n    stations: [{station: 1}]\n"
                                       << 4 << 11 << "baud must be one of";
    // A number is not enough: the rate must be one of those listed in the message.
    QTest::newRow("baud the sensor lacks")
        << head + "    baud: 115200\n    stations: [{station: 1}]\n"
        << 4 << 11 << "4800, 9600, 14400, 19200";
    QTest::newRow("interval without a known unit")
        << head + "    interval: 1 week\n    stations: [{station: 1}]\n"
        << 4 << 15 << "interval must be a duration";
    QTest::newRow("interval too short")
        << head + "    interval: 10ms\n    stations: [{station: 1}]\n"
        << 4 << 15 << "from 100 ms";
    // 2h is a well-formed duration, so the range is what refuses it, and the message names the
    // limit as 1 h instead of 3600000 ms.
    QTest::newRow("interval too long, named in hours")
        << head + "    interval: 2h\n    stations: [{station: 1}]\n"
        << 4 << 15 << "from 100 ms to 1 h, in ms";
    QTest::newRow("retries a list") << head + "    retries: [1]\n    stations: [{station: 1}]\n"
                                    << 4 << 14 << "retries must be a whole number";
    QTest::newRow("name a list") << QByteArray("lines:\n  - name: [a]\n    port: COM1\n"
                                               "    stations: [{station: 1}]\n")
                                 << 2 << 11 << "name must be a text";
    QTest::newRow("name with a blank")
        << QByteArray("lines:\n  - name: a b\n    port: COM1\n    stations: [{station: 1}]\n") << 2
        << 11 << "letters, digits";
    QTest::newRow("line without stations") << head << 2 << 5 << "needs the key stations";
    QTest::newRow("stations empty") << head + "    stations: []\n"
                                    << 4 << 15 << "one station or more";
    // Modbus gives single stations the addresses 1 to 247; this row takes the first number above
    // that.
    QTest::newRow("station out of range") << head + "    stations: [{station: 248}]\n"
                                          << 4 << 26 << "from 1 to 247";
    // Address 0 is the Modbus broadcast, which no station answers, so it cannot be polled.
    QTest::newRow("station zero") << head + "    stations:\n      - station: 0\n"
                                  << 5 << 18 << "from 1 to 247";
    QTest::newRow("station twice on a line")
        << head + "    stations:\n      - station: 3\n      - station: 3\n"
        << 6 << 18 << "station 3 is on this line twice";
    QTest::newRow("station without its number") << head + "    stations:\n      - name: Office\n"
                                                << 5 << 9 << "needs the key station";
    QTest::newRow("unknown station key") << head + "    stations:\n      - {station: 1, room: 4}\n"
                                         << 5 << 22 << "unknown key \"room\"";
    QTest::newRow("key given twice") << head + "    port: COM2\n    stations: [{station: 1}]\n"
                                     << 4 << 5 << "port is given twice";
    QTest::newRow("endpoint scheme unknown")
        << QByteArray(
               "lines:\n  - name: a\n    port: udp://host:502\n    stations: [{station: 1}]\n")
        << 3 << 11 << "only rtuovertcp://HOST:PORT (a serial device server), tcp://";
    QTest::newRow("endpoint without port")
        << QByteArray(
               "lines:\n  - name: a\n    port: rtuovertcp://host\n    stations: [{station: 1}]\n")
        << 3 << 11 << "the URL needs a TCP port";
    // TCP port numbers have 16 bits, so 70000 is above the highest, 65535.
    QTest::newRow("endpoint port too high")
        << QByteArray(
               "lines:\n  - name: a\n    port: tcp://host:70000\n    stations: [{station: 1}]\n")
        << 3 << 11 << "1 to 65535";
    QTest::newRow("endpoint COM17")
        << QByteArray("lines:\n  - name: a\n    port: COM17\n    stations: [{station: 1}]\n") << 3
        << 11 << "COM1 to COM16";
    // Polling one port from two lines would mix their requests, so the later line is refused, at
    // its port value in column 21.
    QTest::newRow("two lines on one port")
        << QByteArray("lines:\n  - {name: a, port: COM1, stations: [{station: 1}]}\n"
                      "  - {name: b, port: COM1, stations: [{station: 2}]}\n")
        << 3 << 21 << "polled by another line";
    // Line names go into the MQTT topics and ids, so two equal names with equal station numbers
    // would collide there.
    QTest::newRow("line name twice")
        << QByteArray("lines:\n  - {name: a, port: COM1, stations: [{station: 1}]}\n"
                      "  - {name: a, port: COM2, stations: [{station: 2}]}\n")
        << 3 << 12 << "used twice";
    const QByteArray good = "lines:\n  - {name: a, port: COM1, stations: [{station: 1}]}\n";
    const QByteArray serving = head + "    stations: [{station: 1}]\n    serve:\n";
    QTest::newRow("serve without listen") << serving + "      writers: [127.0.0.1]\n"
                                          << 6 << 7 << "needs the key listen";
    QTest::newRow("serve listen without port") << serving + "      listen: 127.0.0.1\n"
                                               << 6 << 15 << "as 127.0.0.1:1502 or [::1]:1502";
    // An IPv4 prefix has at most 32 bits, so /40 is no network. The column is that of the entry,
    // 17, not of the list around it.
    QTest::newRow("serve writer no address")
        << serving + "      listen: 127.0.0.1:1502\n      writers: [\"10.4.0.0/40\"]\n"
        << 7 << 17 << "a writer must be an address or a network";
    QTest::newRow("serve writers not a list")
        << serving + "      listen: 127.0.0.1:1502\n      writers: 127.0.0.1\n"
        << 7 << 16 << "writers must be a list";
    QTest::newRow("serve unknown key")
        << serving + "      listen: 127.0.0.1:1502\n      readers: []\n"
        << 7 << 7 << "readers";
    const QByteArray tlsHead = serving +
                               "      tls:\n        cert_file: m.crt\n"
                               "        key_file: m.key\n        client_ca_file: ca.crt\n";
    QTest::newRow("serve tls without its CA")
        << serving + "      tls: {cert_file: m.crt, key_file: m.key}\n"
        << 6 << 12 << "needs the key client_ca_file";
    QTest::newRow("serve tls no_role write") << tlsHead + "        no_role: write\n"
                                             << 10 << 18 << "none or read";
    // The right is checked for each role, and the error points to the right, in column 27, not to
    // the role's name.
    QTest::newRow("serve tls a role's right unknown")
        << tlsHead + "        roles: {operator: all}\n"
        << 10 << 27 << "none, read or write";
    // The relative name is resolved against the folder /tmp given by the test, which therefore
    // relies on no m.crt lying there.
    QTest::newRow("serve tls files missing") << tlsHead << 7 << 20 << "cannot read /tmp/m.crt";
    QTest::newRow("serve in flight 0")
        << serving + "      listen: 127.0.0.1:1502\n      max_in_flight: 0\n"
        << 7 << 22 << "from 1 to 64";
    QTest::newRow("listen without port") << good + "http:\n  listen: 127.0.0.1\n"
                                         << 4 << 11 << "listen must be an address and a port";
    // The address has to be given as numbers; a host name is refused even when its port is fine.
    QTest::newRow("listen on a name") << good + "http:\n  listen: example.org:80\n"
                                      << 4 << 11 << "listen must be";
    // Hours are a known unit, so 12h is read and then refused for being under the one-day minimum.
    QTest::newRow("history retention under a day") << good + "history:\n  retention: 12h\n"
                                                   << 4 << 14 << "from 1 d to 3650 d";
    QTest::newRow("history path empty") << good + "history: {path: \"\"}\n"
                                        << 3 << 17 << "path must name a file";
    QTest::newRow("mqtt port a word") << good + "mqtt:\n  port: mqtt\n"
                                      << 4 << 9 << "port must be a whole number from 1 to 65535";
    QTest::newRow("mqtt discovery not a flag") << good + "mqtt:\n  discovery: sometimes\n"
                                               << 4 << 14 << "true or false";
    QTest::newRow("mqtt qos 3") << good + "mqtt:\n  qos: 3\n" << 4 << 8 << "from 0 to 2";
    // In MQTT + and # are wildcards for subscribing and may not occur in a topic that is published
    // to.
    QTest::newRow("mqtt prefix with wildcard") << good + "mqtt:\n  topic_prefix: a/#\n"
                                               << 4 << 17 << "without + or #";
    QTest::newRow("mqtt client id with a blank") << good + "mqtt:\n  client_id: my monitor\n"
                                                 << 4 << 14 << "letters, digits, _ or -";
    QTest::newRow("mqtt client id empty") << good + "mqtt:\n  client_id: \"\"\n"
                                          << 4 << 14 << "letters, digits, _ or -";
    QTest::newRow("mqtt discovery prefix with wildcard")
        << good + "mqtt:\n  discovery_prefix: ha/+\n"
        << 4 << 21 << "without + or #";
    // MQTT would allow a level without a name, but the prefix has to consist of named levels:
    // "tlx//a" has an empty one in the middle, "tlx/" one at its end.
    QTest::newRow("mqtt prefix with an empty level") << good + "mqtt:\n  topic_prefix: tlx//a\n"
                                                     << 4 << 17 << "empty levels";
    QTest::newRow("mqtt prefix ending in a slash") << good + "mqtt:\n  topic_prefix: tlx/\n"
                                                   << 4 << 17 << "empty levels";
    QTest::newRow("mqtt prefix empty") << good + "mqtt:\n  topic_prefix: \"\"\n"
                                       << 4 << 17 << "topic_prefix must be topic levels";
    // The doubled backslash leaves \0 in the YAML text, and the YAML parser turns that into a NUL
    // character, which MQTT forbids in topics.
    QTest::newRow("mqtt prefix with NUL") << good + "mqtt:\n  topic_prefix: \"a\\0b\"\n"
                                          << 4 << 17 << "topic_prefix must be topic levels";
    // The prefix is refused rather than rewritten, whereas topicSegment replaces a $ in a line's
    // name by an underscore.
    QTest::newRow("mqtt prefix of the broker's own") << good + "mqtt:\n  topic_prefix: $SYS/x\n"
                                                     << 4 << 17
                                                     << "topic_prefix \"$SYS/x\" starts with $, "
                                                        "which brokers keep for themselves";
    // The upper limit comes from MQTT, which sends the keepalive as a 16-bit number of seconds.
    QTest::newRow("mqtt keepalive under 5") << good + "mqtt:\n  keepalive: 4\n"
                                            << 4 << 14 << "from 5 to 65535";
    // The configuration has no key for a password; the login is read from the file named by
    // credentials_file.
    QTest::newRow("mqtt unknown key") << good + "mqtt:\n  password: x\n"
                                      << 4 << 3 << "unknown key \"password\"";
    QTest::newRow("mqtt certificate without its key")
        << good + "mqtt:\n  ca_file: ca.crt\n  cert_file: monitor.crt\n"
        << 5 << 3 << "mqtt cert_file needs key_file as well";
    // A client certificate is shown during the TLS handshake, and ca_file is what turns TLS on, so
    // the pair alone is not enough.
    QTest::newRow("mqtt client certificate without TLS")
        << good + "mqtt:\n  cert_file: monitor.crt\n  key_file: monitor.key\n"
        << 4 << 3 << "mqtt cert_file needs ca_file as well";
}

void TestConfigFile::refusesFaultyFiles() {
    QFETCH(QByteArray, yaml);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, message);

    const ConfigLoad load = parseConfig(yaml, "/tmp");
    QVERIFY(!load.config);
    QVERIFY(!load.errors.isEmpty());
    // Just the first error is compared; a row may cause further ones without failing.
    const ConfigError& first = load.errors.first();
    QVERIFY2(first.message.contains(message), qPrintable(first.message));
    // Line and column are compared as one text, so a failure shows the whole place at once.
    QCOMPARE(QStringLiteral("%1:%2").arg(first.line).arg(first.column),
             QStringLiteral("%1:%2").arg(line).arg(column));
}

void TestConfigFile::reportsEveryFault() {
    const ConfigLoad load = parseConfig("lines:\n"
                                        "  - name: a\n"
                                        "    port: COM1\n"
                                        "    baud: 1\n"
                                        "    stations: [{station: 300}, {station: x}]\n"
                                        "colour: red\n",
                                        "/tmp");
    QVERIFY(!load.config);
    QStringList places;
    for (const ConfigError& error : load.errors)
        places << QStringLiteral("%1:%2").arg(error.line).arg(error.column);
    QCOMPARE(places, QStringList({"4:11", "5:26", "5:42", "6:1"}));
    // The text has the form file:line:column: message, which editors and terminals can commonly
    // jump to.
    QCOMPARE(configErrorText("monitor.yaml", load.errors[3]),
             "monitor.yaml:6:1: unknown key \"colour\" in the configuration; known keys: lines, "
             "http, mqtt, history");
}

// Two lines are refused on one port however each names it, and only then.
void TestConfigFile::oneLinePerPort_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("samePort");
    QTest::newRow("same text") << "COM2"
                               << "COM2" << true;
    // 502 is the registered port of Modbus TCP and is filled in before the comparison.
    QTest::newRow("Modbus TCP with and without 502") << "tcp://gw"
                                                     << "tcp://gw:502" << true;
    // Host names do not depend on upper or lower case, and the missing port counts as 502 here
    // too.
    QTest::newRow("host name in other letters") << "tcp://GW.local:502"
                                                << "tcp://gw.local" << true;
    // Addresses are compared by value: both spellings mean ::1.
    QTest::newRow("IPv6 written two ways") << "tcp://[::1]"
                                           << "tcp://[0:0::1]:502" << true;
    // The framing changes what is sent, not where to, so the same host and TCP port is one port.
    QTest::newRow("one server port, two framings") << "rtuovertcp://10.0.0.5:4001"
                                                   << "tcp://10.0.0.5:4001" << true;
    // The test writes ports/com3 with a gateway's URL and a newline; the name COM3 is followed to
    // that URL before comparing.
    QTest::newRow("COM3 whose file names the gateway") << "COM3"
                                                       << "tcp://gw" << true;
    QTest::newRow("other TCP port") << "tcp://gw:502"
                                    << "tcp://gw:503" << false;
    QTest::newRow("other host") << "tcp://gw:502"
                                << "tcp://gw2:502" << false;
    // The test makes no ports/com1, so COM1 falls back to its built-in device, /dev/ttyUSB0.
    QTest::newRow("COM1 and its device") << "COM1"
                                         << "/dev/ttyUSB0" << true;
    // A bare name is looked for in /dev, and "." in a path is taken out before comparing.
    QTest::newRow("bare name and path") << "ttyUSB0"
                                        << "/dev/./ttyUSB0" << true;
    QTest::newRow("COM4 linked to a present device") << "COM4"
                                                     << "/dev/null" << true;
    // An adapter that is unplugged leaves its link without a target. The link must still be
    // followed by its text, since a canonical path would come back empty for a file that does not
    // exist.
    QTest::newRow("COM5 linked to an absent device") << "COM5"
                                                     << "/dev/ttyUSB9" << true;
    QTest::newRow("two devices") << "/dev/ttyUSB0"
                                 << "/dev/ttyUSB1" << false;
    QTest::newRow("device and gateway") << "COM1"
                                        << "tcp://gw" << false;
}

void TestConfigFile::oneLinePerPort() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, samePort);
    // This folder is passed to parseConfig as the configuration's own, and the COM names are
    // looked up in its ports folder.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("ports"));
    QFile com3(dir.filePath("ports/com3"));
    QVERIFY(com3.open(QIODevice::WriteOnly));
    com3.write("tcp://gw:502\n");
    // Closing writes the buffered text to disk; without it the parser could find an empty com3.
    com3.close();
    // /dev/null stands in as a device that is present on the machine, /dev/ttyUSB9 on the next
    // line as one that is expected to be absent.
    QVERIFY(QFile::link("/dev/null", dir.filePath("ports/com4")));
    QVERIFY(QFile::link("/dev/ttyUSB9", dir.filePath("ports/com5")));

    const QString yaml = QStringLiteral("lines:\n"
                                        "  - name: a\n"
                                        "    port: \"%1\"\n"
                                        "    stations: [{station: 1}]\n"
                                        "  - name: b\n"
                                        "    port: \"%2\"\n"
                                        "    stations: [{station: 2}]\n")
                             .arg(first, second);
    const ConfigLoad load = parseConfig(yaml.toUtf8(), dir.path());
    // Two distinct ports have to load in full, so a comparison that is too broad fails here.
    if (!samePort) {
        QVERIFY2(load.config, qPrintable(load.errors.value(0).message));
        return;
    }
    QVERIFY(!load.config);
    // One clash gives one error, at the second line's port. The message repeats the port as that
    // line wrote it, not the device or URL it leads to.
    QCOMPARE(load.errors.size(), 1);
    QCOMPARE(load.errors[0].message,
             QStringLiteral("port %1 is polled by another line already").arg(second));
    QCOMPARE(QStringLiteral("%1:%2").arg(load.errors[0].line).arg(load.errors[0].column), "6:11");
}

// A line's rs485 mapping: {} for the defaults, each key checked with its place; only a serial
// line takes it.
void TestConfigFile::rs485Mapping_data() {
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("place"); // "line:column" of the first error; empty: accepted
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("rtsOnSend");
    QTest::addColumn<int>("beforeMs");
    QTest::addColumn<int>("afterMs");

    const auto line = [](const QByteArray& port, const QByteArray& rs485) {
        return "lines:\n  - name: a\n    port: " + port + "\n    rs485: " + rs485 +
               "\n    stations: [{station: 1}]\n";
    };
    QTest::newRow("{} for the defaults") << line("/dev/ttyS1", "{}") << ""
                                         << "" << true << 0 << 0;
    QTest::newRow("every key") << line("/dev/ttyS1",
                                       "{rts_on_send: false, delay_before: 2ms, delay_after: 1}")
                               << ""
                               << "" << false << 2 << 1;
    QTest::newRow("no value") << line("/dev/ttyS1", "") << "5:5"
                              << "rs485 must be a mapping of keys" << true << 0 << 0;
    QTest::newRow("a flag") << line("/dev/ttyS1", "yes") << "4:12"
                            << "rs485 must be a mapping of keys, not \"yes\"" << true << 0 << 0;
    QTest::newRow("unknown key") << line("/dev/ttyS1", "{rts: high}") << "4:13"
                                 << "unknown key \"rts\" in rs485; known keys: rts_on_send, "
                                    "delay_before, delay_after"
                                 << true << 0 << 0;
    QTest::newRow("RTS level a word") << line("/dev/ttyS1", "{rts_on_send: high}") << "4:26"
                                      << "rts_on_send must be true or false" << true << 0 << 0;
    // 100 ms is still allowed, so 101ms is the first whole value past the limit.
    QTest::newRow("delay past 100 ms")
        << line("/dev/ttyS1", "{delay_before: 101ms}") << "4:27"
        << "delay_before must be a duration from 0 ms to 100 ms" << true << 0 << 0;
    QTest::newRow("negative delay") << line("/dev/ttyS1", "{delay_after: -1}") << "4:26"
                                    << "delay_after must be a duration" << true << 0 << 0;
    // The mapping itself is fine and the key does not belong on this line, so the error is at the
    // key, column 5, not at the value. The last three columns are not looked at in refused rows.
    QTest::newRow("a network line") << line("rtuovertcp://gw:4001", "{}") << "4:5"
                                    << "rs485 is for a serial line: the server behind "
                                       "rtuovertcp://gw:4001 switches the RS-485 direction itself"
                                    << true << 0 << 0;
}

void TestConfigFile::rs485Mapping() {
    QFETCH(QByteArray, yaml);
    QFETCH(QString, place);
    QFETCH(QString, message);
    QFETCH(bool, rtsOnSend);
    QFETCH(int, beforeMs);
    QFETCH(int, afterMs);

    const ConfigLoad load = parseConfig(yaml, "/tmp");
    if (place.isEmpty()) {
        QVERIFY2(load.config, qPrintable(load.errors.value(0).message));
        const auto rs485 = load.config->lines[0].rs485;
        // Checked before it is dereferenced below: a line without the key has an empty optional,
        // while {} gives one filled with defaults.
        QVERIFY(rs485);
        QCOMPARE(rs485->rtsOnSend, rtsOnSend);
        QCOMPARE(rs485->delayBefore.count(), beforeMs);
        QCOMPARE(rs485->delayAfter.count(), afterMs);
        return;
    }
    QVERIFY(!load.config);
    // With an empty list value(0) gives an error without text or place, so the comparisons below
    // fail normally instead of reading past the list.
    const ConfigError& first = load.errors.value(0);
    QVERIFY2(first.message.contains(message), qPrintable(first.message));
    QCOMPARE(QStringLiteral("%1:%2").arg(first.line).arg(first.column), place);
}

// The generated main needs just the class declaration, so test functions can still follow it; the
// moc file is included at the very end.
QTEST_GUILESS_MAIN(TestConfigFile)
// A shared line that lets clients write from beyond this machine knows them by their address
// alone: --check-config says so, and only then.
void TestConfigFile::writesBeyondThisMachineWithoutTls_data() {
    QTest::addColumn<QByteArray>("serve");
    QTest::addColumn<bool>("warned");
    // Both conditions hold here: the port listens on all interfaces, and a network outside this
    // machine may write.
    QTest::newRow("writers beyond")
        << QByteArray("{listen: \"0.0.0.0:1502\", writers: [10.4.0.0/16]}") << true;
    // Without a writers key no client may write, so listening on all interfaces alone gives no
    // warning.
    QTest::newRow("read-only beyond") << QByteArray("{listen: \"0.0.0.0:1502\"}") << false;
    QTest::newRow("writers on loopback")
        << QByteArray("{listen: \"127.0.0.1:1502\", writers: [127.0.0.1]}") << false;
}

void TestConfigFile::writesBeyondThisMachineWithoutTls() {
    QFETCH(QByteArray, serve);
    QFETCH(bool, warned);
    const ConfigLoad load = parseConfig(
        "lines:\n  - name: a\n    port: COM1\n    stations: [{station: 1}]\n    serve: " + serve +
            "\n",
        "/tmp");
    // A warning does not refuse the file: the config has to be there in every row, including the
    // one that is warned about.
    QVERIFY(load.config);
    // The list is searched for this one warning, so others may stand beside it without changing
    // the result.
    const bool said =
        std::any_of(load.warnings.begin(), load.warnings.end(),
                    [](const ConfigError& w) { return w.message.contains("without TLS"); });
    QCOMPARE(said, warned);
}

#include "test_config_file.moc"
