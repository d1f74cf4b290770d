// The bridge against Debian's mosquitto broker, watched by mosquitto_sub.
#include "monitor/mqtt/mqtt_bridge.h"
#include "support/mosquitto_broker.h"
#include "support/mqtt_subscriber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

using namespace tlx::monitor;
using namespace tlx::monitor::mqtt;

namespace {

// A space in the line's name becomes an underscore in topics, so the line "hall 1" is expected as
// hall_1. The status topic carries the client id set in monitorConfig(), and both must change
// together.
const QString Status = QStringLiteral("tlx3097/test-monitor/status");
const QString State1 = QStringLiteral("tlx3097/hall_1/1/state");
const QString Available1 = QStringLiteral("tlx3097/hall_1/1/availability");
const QString Available2 = QStringLiteral("tlx3097/hall_1/2/availability");
// A discovery record under this monitor's client id for station 9 of a line "old", which
// monitorConfig() does not configure. That makes it a leftover the bridge has to remove.
const QString OldRecord =
    QStringLiteral("homeassistant/sensor/test-monitor/old_9_temperature/config");
// The # wildcard takes in all levels below, so a subscriber with these two filters sees states,
// availability and status as well as the discovery records of other client ids.
const QStringList Everything{QStringLiteral("tlx3097/#"), QStringLiteral("homeassistant/#")};

// Each arg() fills the lowest marker still open, so the station must come before the quantity: 2
// and "humidity" give .../hall_1_2_humidity/config.
QString discoveryTopic(int station, const char* quantity) {
    return QStringLiteral("homeassistant/sensor/test-monitor/hall_1_%1_%2/config")
        .arg(station)
        .arg(QLatin1String(quantity));
}

// One line of two stations, the first with a name and a place, the second with neither, so the
// tests also cover a station that has only its number. The port is the one the test's own broker
// listens on.
MonitorConfig monitorConfig(quint16 port) {
    MonitorConfig config;
    LineConfig line;
    line.name = QStringLiteral("hall 1");
    line.stations = {{1, QStringLiteral("Office"), QStringLiteral("Floor 2")}, {2, {}, {}}};
    config.lines = {line};
    config.mqtt.enabled = true;
    config.mqtt.port = port;
    config.mqtt.clientId = QStringLiteral("test-monitor");
    return config;
}

// In °C; the board holds hundredths.
Reading reading(double temperature) {
    // The product can fall just beside a whole number in floating point, so it is rounded, not
    // cut: 23.45 becomes 2345. Humidity 4150 and illuminance 120 are fixed, and the state test
    // compares against them.
    return {qRound(temperature * 100), 4150, 120, QDateTime::currentDateTimeUtc()};
}

// Leaves a message on the broker as an earlier run would have, since -r asks it to retain it. A
// failed QCOMPARE here marks the test as failed but returns only from this helper, not from its
// caller.
void publishRetained(quint16 port, const QString& topic, const QByteArray& payload) {
    QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"),
                               {"-h", "127.0.0.1", "-p", QString::number(port), "-r", "-t", topic,
                                "-m", QString::fromUtf8(payload)}),
             0);
}

// Returns an empty string on success, otherwise the program's name and all it printed. The working
// folder lets callers give plain file names, and merging the channels puts what openssl writes to
// standard error into the message.
QString run(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is false both for a program that could not be started and for one still
    // running after 30 s, so the exit code is looked at only once there is one.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return program + ": " + QString::fromLocal8Bit(process.readAll());
    return {};
}

// Everything the code under test logs while it lives.
class LogCapture {
public:
    // Starts from an empty list because the list outlives the object: without the clear, one data
    // row would find the messages of the row before. Only one capture may live at a time, since
    // all would share that list.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    QString text() const { return lines().join(u'\n'); }

private:
    // Qt takes the handler as a plain function pointer, so the lambda cannot capture the object.
    // The list is therefore static and reached through this function.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    QtMessageHandler previous_;
};

} // namespace

// Runs the bridge against a real broker while separate subscribers watch what arrives. Each test
// starts its own broker, board and bridge, so no retained message passes from one test or data row
// to the next. They share only the certificates and the password file that initTestCase() makes
// once. The usual path is board to bridge to broker to subscriber, and since that is asynchronous,
// arrivals are awaited with the QTRY macros.
class TestMqttBridge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stateAvailabilityAndDiscoveryArrive();
    void leftoversOfAnEarlierRunAreRemoved_data();
    void leftoversOfAnEarlierRunAreRemoved();
    void formerRecordsOfAPrefixedMonitorMove();
    void stateArrivesAgainAfterTheBrokerRestarts();
    void loginAndTls_data();
    void loginAndTls();
    void clientCertificate_data();
    void clientCertificate();
    void tlsSessionOutlivesAnotherPartsError();
    void badSettingsSendNothing_data();
    void badSettingsSendNothing();

private:
    // Holds the keys, certificates and password file for the whole run; the folder goes when the
    // test object does.
    QTemporaryDir pki_;
};

// A certificate authority, the broker's certificate for 127.0.0.1 from it, a stranger authority
// and the broker's password file.
void TestMqttBridge::initTestCase() {
    QVERIFY(pki_.isValid());
    const QString dir = pki_.path();
    // Shared by the requests below. -nodes leaves the private keys without a passphrase, so
    // neither openssl nor the broker stops to ask for one.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // A client that connects to an IP address looks for it among the certificate's subjectAltName
    // entries, so the common name alone would not do. The signing step for server.crt reads this
    // file through -extfile.
    QFile extensions(pki_.filePath("san.ext"));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    // Closing writes out what QFile still buffers; openssl would otherwise find an empty file.
    extensions.close();
    // The order matters: ca.crt and ca.key must exist before they sign the two requests, and each
    // request before its signing. other.crt signs nothing here, which is what makes it the wrong
    // authority in loginAndTls().
    for (const auto& [program, arguments] : QList<std::pair<QString, QStringList>>{
             {"openssl", QStringList{"req", "-x509"} + ec +
                             QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
                                         "-subj", "/CN=Test CA"}},
             {"openssl", QStringList{"req", "-x509"} + ec +
                             QStringList{"-keyout", "other.key", "-out", "other.crt", "-days", "2",
                                         "-subj", "/CN=Other CA"}},
             {"openssl", QStringList{"req"} + ec +
                             QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                         "/CN=127.0.0.1"}},
             {"openssl",
              {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
               "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "san.ext"}},
             {"openssl", QStringList{"req"} + ec +
                             QStringList{"-keyout", "client.key", "-out", "client.csr", "-subj",
                                         "/CN=tlx3097-monitor"}},
             {"openssl",
              {"x509", "-req", "-in", "client.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
               "-CAcreateserial", "-out", "client.crt", "-days", "2"}},
             {"mosquitto_passwd", {"-b", "-c", "passwd", "monitor", "s3cret"}},
         }) {
        // Stops at the first program that fails, as later ones need its files, and shows that
        // program's own output as the reason.
        const QString failure = run(program, arguments, dir);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
}

void TestMqttBridge::stateAvailabilityAndDiscoveryArrive() {
    MosquittoBroker broker;
    QCOMPARE(broker.start(), QString());
    MqttSubscriber live;
    // Subscribed before the bridge exists, so it sees each change as it happens and the message
    // counts further down are exact.
    QVERIFY(live.start(broker.port(), Everything));
    const MonitorConfig config = monitorConfig(broker.port());
    StationBoard board(config);
    MqttBridge bridge(config.mqtt, board);
    QCOMPARE(bridge.start(), QString());

    QTRY_COMPARE(live.latest(Status), "online");
    for (int station : {1, 2}) {
        for (const char* quantity : {"temperature", "humidity"})
            QTRY_VERIFY2(!live.latest(discoveryTopic(station, quantity)).isEmpty(), quantity);
    }
    QTRY_COMPARE(live.latest(Available1), "offline"); // not polled yet
    // A station without a reading gets an availability but no state, so a subscriber is not given
    // values that were never measured.
    QVERIFY(!live.has(State1));

    const Reading first = reading(23.45);
    board.recordReading("hall 1", 1, first);
    QTRY_COMPARE(live.latest(Available1), "online");
    // The state is read without waiting, straight after "online" was seen. This holds the bridge
    // to sending the state before the availability, so that a station is not shown as available
    // with no values or old ones.
    const QJsonObject state = QJsonDocument::fromJson(live.latest(State1)).object();
    // Temperature and humidity go out in whole units, 2345 as 23.45 and 4150 as 41.5, while
    // illuminance goes out as it is held, 120.
    QCOMPARE(state["temperature"].toDouble(), 23.45);
    QCOMPARE(state["humidity"].toDouble(), 41.5);
    QCOMPARE(state["illuminance"].toInt(), 120);
    QCOMPARE(state["time"].toString(), first.time.toString(Qt::ISODateWithMs));

    // A silent station goes offline and keeps no state of its own.
    board.recordFailure("hall 1", 1, PollResult::Timeout, QDateTime::currentDateTimeUtc());
    QTRY_COMPARE(live.latest(Available1), "offline");
    // Offsets change the board but bring no new reading. Recorded while the station is offline,
    // they must cause no state message, which the count of State1 below confirms.
    board.recordOffsets("hall 1", 1, Offsets{50, -100, QDateTime::currentDateTimeUtc()});
    board.recordReading("hall 1", 1, reading(23.5));
    // State1 still holds 23.45 from the first reading, so the test waits for the value to change,
    // not just for a message to be there.
    QTRY_COMPARE(QJsonDocument::fromJson(live.latest(State1)).object()["temperature"].toDouble(),
                 23.5);
    QTRY_COMPARE(live.latest(Available1), "online");
    // One for 23.45 and one for 23.5: neither the failure nor the offsets added a third.
    QCOMPARE(live.count(State1), 2);
    QCOMPARE(live.count(Available1), 4); // offline, online, offline, online

    // What a subscriber coming later gets: the retained picture.
    MqttSubscriber later;
    QVERIFY(later.start(broker.port(), Everything));
    QTRY_COMPARE(later.latest(Available1), "online");
    // A broker sets the retain flag only on messages it had stored before the subscription, so the
    // flag shows that these come from its store and were not just published.
    for (const MqttSubscriber::Message& message : later.messages())
        QVERIFY2(message.retained, qPrintable(message.topic));
    QTRY_COMPARE(later.latest(Available2), "offline");
    QTRY_VERIFY(later.has(State1) && later.has(Status) && later.has(discoveryTopic(2, "humidity")));

    // Stopping marks both the monitor and its stations offline, although the board still holds a
    // good reading of station 1.
    bridge.stop();
    QTRY_COMPARE(live.latest(Status), "offline");
    QTRY_COMPARE(live.latest(Available1), "offline");
}

void TestMqttBridge::leftoversOfAnEarlierRunAreRemoved_data() {
    QTest::addColumn<bool>("discovery");
    QTest::newRow("discovery on") << true;
    QTest::newRow("discovery off") << false;
}

void TestMqttBridge::leftoversOfAnEarlierRunAreRemoved() {
    QFETCH(bool, discovery);
    MosquittoBroker broker;
    QCOMPARE(broker.start(), QString());
    const QString otherMonitor =
        QStringLiteral("homeassistant/sensor/other-monitor/old_9_temperature/config");
    // The record is the only pointer to the old station's topics: its state and availability are
    // to be cleared through it. It also names the monitor's own status, which is still in use and
    // must survive; the last check of this test looks at that.
    const QByteArray oldRecord = R"({"state_topic":"tlx3097/old/9/state","availability":[)"
                                 R"({"topic":"tlx3097/old/9/availability"},)"
                                 R"({"topic":"tlx3097/test-monitor/status"}]})";
    publishRetained(broker.port(), OldRecord, oldRecord);
    // The same content under another client id. It must stay, so the topic and not the payload
    // decides whose record it is.
    publishRetained(broker.port(), otherMonitor, oldRecord);
    publishRetained(broker.port(), "tlx3097/old/9/state", R"({"temperature":19})");
    publishRetained(broker.port(), "tlx3097/old/9/availability", "online");
    // A record of a station that is still configured, but without a unique_id. With discovery on
    // it is replaced by a full one, with discovery off it is removed.
    publishRetained(broker.port(), discoveryTopic(1, "temperature"),
                    R"({"state_topic":"tlx3097/hall_1/1/state"})");

    MqttSubscriber live;
    QVERIFY(live.start(broker.port(), Everything));
    // The old record has to be seen first; only then does an empty payload further down mean that
    // it was removed.
    QTRY_VERIFY(live.has(OldRecord));
    MonitorConfig config = monitorConfig(broker.port());
    config.mqtt.discovery = discovery;
    StationBoard board(config);
    // Recorded before the bridge is made, so the state awaited below must come from what the board
    // already holds at the start.
    board.recordReading("hall 1", 1, reading(21));
    MqttBridge bridge(config.mqtt, board);
    QCOMPARE(bridge.start(), QString());
    QTRY_VERIFY(live.has(State1));
    // In MQTT an empty retained message deletes the stored one, and subscribers already connected
    // receive it as an empty payload.
    QTRY_COMPARE(live.latest(OldRecord), QByteArray());
    QTRY_COMPARE(live.latest("tlx3097/old/9/state"), QByteArray());
    QTRY_COMPARE(live.latest("tlx3097/old/9/availability"), QByteArray());
    // With discovery off this holds for the old record as well as for an empty payload, as neither
    // contains unique_id. The removal itself is shown by the later subscriber, which must not get
    // the topic.
    QTRY_COMPARE(live.latest(discoveryTopic(1, "temperature")).contains("unique_id"), discovery);

    MqttSubscriber later;
    QVERIFY(later.start(broker.port(), Everything));
    QTRY_VERIFY(later.has(Status) && later.has(State1) && later.has(otherMonitor));
    // Absence cannot be waited for. The expected messages are there by now, and the pause gives an
    // unwanted one time to follow before the checks.
    QTest::qWait(300);
    QVERIFY(!later.has(OldRecord));
    QVERIFY(!later.has("tlx3097/old/9/state"));
    QVERIFY(!later.has("tlx3097/old/9/availability"));
    QCOMPARE(later.has(discoveryTopic(1, "temperature")), discovery);
    QCOMPARE(later.latest(Status), "online");
}

// A monitor with its own prefix had its records under the client id alone; it takes back only
// its own from there: a monitor of another site with the same client id keeps its record.
void TestMqttBridge::formerRecordsOfAPrefixedMonitorMove() {
    MosquittoBroker broker;
    QCOMPARE(broker.start(), QString());
    const QString former =
        QStringLiteral("homeassistant/sensor/test-monitor/hall_1_1_temperature/config");
    const QString otherSite =
        QStringLiteral("homeassistant/sensor/test-monitor/hall_1_7_temperature/config");
    // Both records lie under the same client id, so only the state_topic inside tells them apart:
    // site/a is this monitor's prefix, site/b another's.
    publishRetained(broker.port(), former, R"({"state_topic":"site/a/hall_1/1/state"})");
    publishRetained(broker.port(), otherSite, R"({"state_topic":"site/b/hall_1/7/state"})");

    MqttSubscriber live;
    QVERIFY(live.start(broker.port(), {"site/#", "homeassistant/#"}));
    QTRY_VERIFY(live.has(former) && live.has(otherSite));
    MonitorConfig config = monitorConfig(broker.port());
    config.mqtt.topicPrefix = QStringLiteral("site/a");
    StationBoard board(config);
    board.recordReading("hall 1", 1, reading(21));
    MqttBridge bridge(config.mqtt, board);
    QCOMPARE(bridge.start(), QString());
    // The prefix joins the client id with its slash turned into an underscore, as a slash would
    // start a new topic level: site/a and test-monitor give site_a_test-monitor. The unique_id is
    // built from the same parts, so two sites with one client id do not collide.
    const QString moved =
        QStringLiteral("homeassistant/sensor/site_a_test-monitor/hall_1_1_temperature/config");
    QTRY_COMPARE(QJsonDocument::fromJson(live.latest(moved))["unique_id"].toString(),
                 "site_a_test-monitor_hall_1_1_temperature");
    QTRY_COMPARE(live.latest(former), QByteArray());
    QVERIFY(live.latest("site/a/hall_1/1/state").contains("21"));

    MqttSubscriber later;
    QVERIFY(later.start(broker.port(), {"site/#", "homeassistant/#"}));
    // Waiting for the other site's record shows that the stored messages are arriving, and that
    // this one was left alone.
    QTRY_VERIFY(later.has(moved) && later.has(otherSite));
    QVERIFY(!later.has(former));
    QVERIFY(later.has("site/a/hall_1/1/state"));
}

void TestMqttBridge::stateArrivesAgainAfterTheBrokerRestarts() {
    MosquittoBroker broker;
    QCOMPARE(broker.start(), QString());
    const MonitorConfig config = monitorConfig(broker.port());
    StationBoard board(config);
    MqttBridge bridge(config.mqtt, board);
    QCOMPARE(bridge.start(), QString());
    board.recordReading("hall 1", 1, reading(22));
    QTRY_VERIFY(bridge.isConnected());

    broker.stop(); // without persistence: every retained message is gone with it
    QTRY_VERIFY(!bridge.isConnected());
    // Differs from the 22 sent before the stop, so the check below can tell the newest reading
    // from a repeated old one.
    board.recordReading("hall 1", 1, reading(22.5)); // while away: sent after the reconnection
    // The bridge keeps the port it was configured with, so the broker has to come back on the same
    // one.
    QCOMPARE(broker.start(), QString());
    // Longer than the 5 s QTRY allows by default, since the bridge may be waiting between two
    // attempts when the broker returns.
    QTRY_VERIFY_WITH_TIMEOUT(bridge.isConnected(), 10000);

    MqttSubscriber later;
    // The restarted broker has nothing stored, so whatever this subscriber gets was published
    // again after the reconnection: status, state, availability and discovery.
    QVERIFY(later.start(broker.port(), Everything));
    QTRY_COMPARE(later.latest(Status), "online");
    QTRY_COMPARE(QJsonDocument::fromJson(later.latest(State1)).object()["temperature"].toDouble(),
                 22.5);
    QTRY_COMPARE(later.latest(Available1), "online");
    QTRY_VERIFY(later.has(discoveryTopic(1, "humidity")));
}

void TestMqttBridge::loginAndTls_data() {
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("reason"); // logged while it tries again
    QTest::newRow("login and the broker's authority")
        << QByteArray("monitor:s3cret\n") << "ca.crt" << true << QString();
    QTest::newRow("wrong password") << QByteArray("monitor:wr0ng\n") << "ca.crt" << false
                                    << "refused the connection: Connection Refused: not authorised";
    QTest::newRow("no login") << QByteArray() << "ca.crt" << false << "not authorised";
    // The login is right here, but the broker's certificate does not come from this authority, so
    // the connection must end in the TLS handshake, before a login is sent.
    QTest::newRow("another authority")
        << QByteArray("monitor:s3cret\n") << "other.crt" << false << "certificate verify failed";
}

void TestMqttBridge::loginAndTls() {
    QFETCH(QByteArray, login);
    QFETCH(QString, ca);
    QFETCH(bool, connects);
    QFETCH(QString, reason);
    MosquittoBroker broker({"cafile " + pki_.filePath("ca.crt"),
                            "certfile " + pki_.filePath("server.crt"),
                            "keyfile " + pki_.filePath("server.key"), "allow_anonymous false",
                            "password_file " + pki_.filePath("passwd")});
    QCOMPARE(broker.start(), QString());
    MonitorConfig config = monitorConfig(broker.port());
    config.mqtt.caFile = pki_.filePath(ca);
    QTemporaryDir dir;
    // The row without a login leaves credentialsFile unset, so the bridge connects anonymously and
    // the broker, with allow_anonymous false, turns it away.
    if (!login.isEmpty()) {
        config.mqtt.credentialsFile = dir.filePath("login");
        QFile file(config.mqtt.credentialsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed and written out when it goes out of scope at the end of this block,
        // before the bridge is made.
        file.write(login);
    }
    StationBoard board(config);
    board.recordReading("hall 1", 1, reading(20));
    // Uses the right authority and login in all rows, so when it sees no status, that is due to
    // the bridge and not to the witness being refused too.
    MqttSubscriber witness;
    QVERIFY(witness.start(broker.port(), Everything,
                          {"--cafile", pki_.filePath("ca.crt"), "-u", "monitor", "-P", "s3cret"}));

    // Declared before the bridge and so destroyed after it: what the bridge logs from its making
    // to its end is captured.
    const LogCapture log;
    MqttBridge bridge(config.mqtt, board);
    // An empty result means only that the settings could be used. A wrong password or authority
    // shows later, in the log, which is why the refused rows also expect no error here.
    QCOMPARE(bridge.start(), QString());
    if (connects) {
        QTRY_COMPARE(witness.latest(Available1), "online");
        QVERIFY(witness.has(State1));
        bridge.stop();
        QTRY_COMPARE(witness.latest(Status), "offline");
    } else {
        // There is no event to wait for when a connection must not come about, so the bridge gets
        // 2.5 s to try and to log the reason.
        QTest::qWait(2500);
        QVERIFY(!bridge.isConnected());
        QVERIFY(!witness.has(Status));
        QVERIFY2(log.text().contains(reason), qPrintable(log.text()));
    }
    // Neither the right nor the wrong password may reach the log, whether the connection succeeds
    // or not.
    QVERIFY2(!log.text().contains("s3cret") && !log.text().contains("wr0ng"),
             qPrintable(log.text()));
}

void TestMqttBridge::clientCertificate_data() {
    QTest::addColumn<bool>("withCertificate");
    QTest::newRow("the monitor's certificate") << true;
    QTest::newRow("no certificate") << false;
}

// A broker that requires a client certificate signed by its CA.
void TestMqttBridge::clientCertificate() {
    QFETCH(bool, withCertificate);
    MosquittoBroker broker({"cafile " + pki_.filePath("ca.crt"),
                            "certfile " + pki_.filePath("server.crt"),
                            "keyfile " + pki_.filePath("server.key"), "require_certificate true"});
    QCOMPARE(broker.start(), QString());
    MonitorConfig config = monitorConfig(broker.port());
    config.mqtt.caFile = pki_.filePath("ca.crt");
    if (withCertificate) {
        config.mqtt.certFile = pki_.filePath("client.crt");
        config.mqtt.keyFile = pki_.filePath("client.key");
    }
    StationBoard board(config);
    board.recordReading("hall 1", 1, reading(20));
    MqttSubscriber witness;
    // The witness needs a certificate as well to be let in, and has one in both rows; only the
    // bridge's differs.
    QVERIFY(witness.start(broker.port(), Everything,
                          {"--cafile", pki_.filePath("ca.crt"), "--cert",
                           pki_.filePath("client.crt"), "--key", pki_.filePath("client.key")}));
    MqttBridge bridge(config.mqtt, board);
    QCOMPARE(bridge.start(), QString());
    if (withCertificate) {
        QTRY_COMPARE(witness.latest(Available1), "online");
    } else {
        // Without a certificate the settings are still valid, so start() succeeds and the refusal
        // comes from the broker. Only time shows that no connection follows.
        QTest::qWait(2500);
        QVERIFY(!bridge.isConnected());
        QVERIFY(!witness.has(Status));
    }
}

// Another part on the bridge's thread leaves an error in that thread's OpenSSL queue, as Qt does
// when the web configuration's EC key is tried as RSA first: the broker's session goes on.
void TestMqttBridge::tlsSessionOutlivesAnotherPartsError() {
    MosquittoBroker broker({"cafile " + pki_.filePath("ca.crt"),
                            "certfile " + pki_.filePath("server.crt"),
                            "keyfile " + pki_.filePath("server.key")});
    QCOMPARE(broker.start(), QString());
    MonitorConfig config = monitorConfig(broker.port());
    config.mqtt.caFile = pki_.filePath("ca.crt");
    StationBoard board(config);
    MqttSubscriber witness;
    QVERIFY(witness.start(broker.port(), Everything, {"--cafile", pki_.filePath("ca.crt")}));
    QFile key(pki_.filePath("client.key"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QByteArray ecKey = key.readAll();

    const LogCapture log;
    MqttBridge bridge(config.mqtt, board);
    QCOMPARE(bridge.start(), QString());
    QTRY_COMPARE(witness.latest(Status), "online");
    for (int i = 1; i <= 5; ++i) {
        // Reading the EC key as RSA must fail, which the null key confirms; that failure leaves
        // the error in the queue. It comes before the reading so that the next send over TLS meets
        // it.
        QVERIFY(QSslKey(ecKey, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey).isNull());
        // Each round sends another value, 21 to 25, so the state of the round before cannot
        // satisfy the wait.
        board.recordReading("hall 1", 1, reading(20 + i));
        QTRY_COMPARE(
            QJsonDocument::fromJson(witness.latest(State1)).object()["temperature"].toDouble(),
            20.0 + i);
    }
    QVERIFY2(bridge.isConnected() && !log.text().contains("connection lost"),
             qPrintable(log.text()));
    // A dropped session would show even if the bridge had reconnected by now: the Last Will and
    // the new "online" would raise the count above 1.
    QCOMPARE(witness.count(Status), 1); // online, never the Last Will's offline
}

void TestMqttBridge::badSettingsSendNothing_data() {
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no credentials file") << "/nonexistent/login"
                                         << ""
                                         << "credentials_file /nonexistent/login";
    QTest::newRow("no CA file") << ""
                                << "/nonexistent/ca.crt"
                                << "ca_file /nonexistent/ca.crt";
}

// Unlike a refusal by the broker, a file that cannot be read is reported by start() itself, with
// the setting's name and the path, and no connection is tried.
void TestMqttBridge::badSettingsSendNothing() {
    QFETCH(QString, credentials);
    QFETCH(QString, ca);
    QFETCH(QString, problem);
    MosquittoBroker broker;
    QCOMPARE(broker.start(), QString());
    MonitorConfig config = monitorConfig(broker.port());
    config.mqtt.credentialsFile = credentials;
    config.mqtt.caFile = ca;
    StationBoard board(config);
    MqttBridge bridge(config.mqtt, board);
    const QString refusal = bridge.start();
    QVERIFY2(refusal.contains(problem), qPrintable(refusal));
    QTest::qWait(500);
    QVERIFY(!bridge.isConnected());
    // The broker's own log is the stricter witness: it would show even a short connection that
    // isConnected() misses after the pause.
    QVERIFY2(!broker.log().contains("New client connected"), qPrintable(broker.log()));
}

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the QTRY
// macros to turn while the bridge works.
QTEST_GUILESS_MAIN(TestMqttBridge)
#include "test_mqtt_bridge.moc"
