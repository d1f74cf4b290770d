// tlx3097-monitor as the service runs it, polling simulated sensors and publishing to Debian's
// mosquitto, watched by mosquitto_sub.
#include "monitor/monitor_process.h"
#include "support/mosquitto_broker.h"
#include "support/mqtt_subscriber.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The topics repeat values from the configuration written below: the client ID e2e-monitor, the
// line name hall and the station numbers 1 and 2. A change there has to be made here too.
const QString Status = QStringLiteral("tlx3097/e2e-monitor/status");
const QString OfficeState = QStringLiteral("tlx3097/hall/1/state");
const QString OfficeAvailable = QStringLiteral("tlx3097/hall/1/availability");
const QString LabAvailable = QStringLiteral("tlx3097/hall/2/availability");
const QString OfficeTemperature =
    QStringLiteral("homeassistant/sensor/e2e-monitor/hall_1_temperature/config");
const QStringList Everything{QStringLiteral("tlx3097/#"), QStringLiteral("homeassistant/#")};

// A payload that is missing or not JSON gives an empty object, whose numbers read as 0. The
// waiting checks can therefore poll before the first message has arrived.
QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class TestMonitorMqtt : public QObject {
    Q_OBJECT
private slots:
    void sensorsReachTheBroker();
};

// One monitor goes through start, reload, a silent sensor, a broker restart and a kill. Each stage
// builds on the state the one before it left, so their order matters.
void TestMonitorMqtt::sensorsReachTheBroker() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MosquittoBroker broker;
    QCOMPARE(broker.start(), QString());
    tlx::test::SimSensor hall;
    QVERIFY(hall.start(dir.filePath("hall"), {"--stations", "1,2", "--mute-on-usr2", "2",
                                              "--temperature", "21.5", "--humidity", "40"}));
    QFile config(dir.filePath("monitor.yaml"));
    // Writes the whole file anew, with office as the fields of station 1. All else stays the same
    // between calls, so the reload meets a change in that station only. Listening on port 0 lets
    // the system pick a free port.
    const auto writeConfig = [&](const QString& office) {
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("lines:\n"
                                    "  - name: hall\n"
                                    "    port: %1\n"
                                    "    interval: 200ms\n"
                                    "    timeout: 100ms\n"
                                    "    stations:\n"
                                    "      - {station: 1, %3}\n"
                                    "      - {station: 2, name: Lab}\n"
                                    "http:\n"
                                    "  listen: 127.0.0.1:0\n"
                                    "mqtt:\n"
                                    "  port: %2\n"
                                    "  client_id: e2e-monitor\n"
                                    "  keepalive: 5\n")
                         .arg(dir.filePath("hall"))
                         .arg(broker.port())
                         .arg(office)
                         .toUtf8());
        // Closing flushes the text, so the monitor finds the complete file when it starts or
        // reloads.
        config.close();
    };
    writeConfig("name: Office, location: F2");

    MqttSubscriber live;
    // Subscribed before the monitor starts, so its messages are seen from the first one on.
    QVERIFY(live.start(broker.port(), Everything));
    tlx::test::MonitorProcess monitor;
    QVERIFY(monitor.start({"--config", config.fileName()}));
    // The long limit covers process start, connection and first poll; the checks after it need
    // less time or none.
    QTRY_COMPARE_WITH_TIMEOUT(live.latest(OfficeAvailable), "online", 15000);
    QTRY_COMPARE(live.latest(LabAvailable), "online");
    QCOMPARE(live.latest(Status), "online");
    const QJsonObject state = json(live.latest(OfficeState));
    QCOMPARE(state["temperature"].toDouble(), 21.5);
    QCOMPARE(state["humidity"].toDouble(), 40.0);
    const QJsonObject record = json(live.latest(OfficeTemperature));
    QCOMPARE(record["device"]["name"].toString(), "Office");
    QCOMPARE(record["device"]["suggested_area"].toString(), "F2");
    QCOMPARE(record["state_topic"].toString(), OfficeState);

    // SIGHUP with the Office renamed and moved: its line goes on and nothing goes offline, not
    // even for a moment; the discovery record carries the new name.
    const qsizetype beforeReload = live.messages().size();
    // The message count was taken before the file changed and the signal went out, so the later
    // search for "offline" covers the whole reload.
    writeConfig("name: Front office, location: F3");
    ::kill(pid_t(monitor.process().processId()), SIGHUP);
    QVERIFY(monitor.waitForLog(QRegularExpression("1 line\\(s\\) kept as they run, 0 started"))
                .hasMatch());
    // Counted once the log confirms the reload. Two more states are required, because a single one
    // could have been under way already.
    const qsizetype states = live.count(OfficeState);
    QTRY_VERIFY_WITH_TIMEOUT(live.count(OfficeState) >= states + 2, 15000);
    // Looks at every topic, so a brief "offline" from the monitor's status or from either station
    // fails the test, even if "online" followed at once.
    for (const auto& message : live.messages().mid(beforeReload))
        QVERIFY2(message.payload != "offline", qPrintable(message.topic));
    const QJsonObject renamed = json(live.latest(OfficeTemperature));
    QCOMPARE(renamed["device"]["name"].toString(), "Front office");
    QCOMPARE(renamed["device"]["suggested_area"].toString(), "F3");

    // The lab's sensor falls silent, then answers again.
    QCOMPARE(hall.toggleMute(), "silent 2");
    QTRY_COMPARE_WITH_TIMEOUT(live.latest(LabAvailable), "offline", 15000);
    // Both stations share one line, so this shows that a silent neighbour does not take the Office
    // offline.
    QCOMPARE(live.latest(OfficeAvailable), "online");
    QCOMPARE(hall.toggleMute(), "answering 2");
    QTRY_COMPARE_WITH_TIMEOUT(live.latest(LabAvailable), "online", 15000);

    // The broker goes away and comes back empty: the monitor brings everything again.
    broker.stop();
    // The monitor still uses the port from its configuration, so it can reconnect only if the
    // broker returns on that same port.
    QCOMPARE(broker.start(), QString());
    // A new subscriber holds nothing from before the restart, so whatever it shows was delivered
    // by the restarted broker.
    MqttSubscriber later;
    QVERIFY(later.start(broker.port(), Everything));
    QTRY_COMPARE_WITH_TIMEOUT(json(later.latest(OfficeState))["temperature"].toDouble(), 21.5,
                              15000);
    QTRY_COMPARE(later.latest(Status), "online");
    QTRY_VERIFY(later.has(OfficeTemperature));

    // Killed without a word: the broker publishes the monitor's Last Will.
    monitor.process().kill();
    // A killed process cannot send an MQTT disconnect, and that is what makes the broker publish
    // the will.
    QVERIFY(monitor.process().waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(later.latest(Status), "offline", 15000);
    // Subscribes after the will went out, so it sees "offline" only if the broker retained that
    // message.
    MqttSubscriber after;
    QVERIFY(after.start(broker.port(), Everything));
    QTRY_COMPARE(after.latest(Status), "offline");
}

QTEST_GUILESS_MAIN(TestMonitorMqtt)
#include "test_monitor_mqtt.moc"
