// Three sites, each a monitor publishing to its own mosquitto, every site's broker bridged to a
// central one with mosquitto's own bridge: the center gets every site's states and Home
// Assistant records, none overwriting another's.
#include "fleet/fleet_site.h"
#include "support/mosquitto_broker.h"
#include "support/mqtt_subscriber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <list>

using tlx::test::FleetSite;

class TestFleetMqtt : public QObject {
    Q_OBJECT
private slots:
    void sitesMeetAtTheCenterWithoutColliding();
};

void TestFleetMqtt::sitesMeetAtTheCenterWithoutColliding() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MosquittoBroker center;
    QCOMPARE(center.start(), QString());
    MqttSubscriber atCenter;
    QVERIFY(atCenter.start(center.port(), {"site/#", "tlx3097/#", "homeassistant/#"}));

    // North and south keep the default client id and tell themselves apart by their prefixes
    // alone; east keeps the default prefix with a client id of its own.
    struct Layout {
        const char* name;
        double temperature;
        const char* prefix;
        const char* clientId;
    };
    const QList<Layout> layouts{{"north", 21.5, "site/north/tlx3097", "tlx3097-monitor"},
                                {"south", 18.25, "site/south/tlx3097", "tlx3097-monitor"},
                                {"east", -3.5, "tlx3097", "gw-east"}};
    std::list<MosquittoBroker> brokers;
    std::list<FleetSite> sites;
    for (const Layout& layout : layouts) {
        const QString prefix = QLatin1String(layout.prefix);
        // Out only: nothing of the center or of other sites comes back into a site.
        MosquittoBroker& broker = brokers.emplace_back(QStringList{
            "connection center",
            QStringLiteral("address 127.0.0.1:%1").arg(center.port()),
            QStringLiteral("remote_clientid bridge-%1").arg(QLatin1String(layout.name)),
            QStringLiteral("topic %1/# out 1").arg(prefix),
            "topic homeassistant/# out 1",
        });
        QCOMPARE(broker.start(), QString());
        QString mqtt = QStringLiteral("mqtt:\n  port: %1\n").arg(broker.port());
        if (prefix != "tlx3097")
            mqtt += QStringLiteral("  topic_prefix: %1\n").arg(prefix);
        if (QLatin1String(layout.clientId) != "tlx3097-monitor")
            mqtt += QStringLiteral("  client_id: %1\n").arg(QLatin1String(layout.clientId));
        FleetSite& site = sites.emplace_back(QLatin1String(layout.name), layout.temperature, 50);
        const QString failure = site.start(dir.path(), mqtt);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    for (const Layout& layout : layouts) {
        const QString prefix = QLatin1String(layout.prefix);
        QTRY_COMPARE_WITH_TIMEOUT(
            QJsonDocument::fromJson(atCenter.latest(prefix + "/hall/1/state"))["temperature"]
                .toDouble(),
            layout.temperature, 20000);
        QTRY_COMPARE(atCenter.latest(prefix + "/hall/2/availability"), "online");
        QCOMPARE(atCenter.latest(prefix + "/" + layout.clientId + "/status"), "online");
    }

    // Every site's four records arrive, each with a unique id of its own, naming its own site's
    // state topics.
    const auto records = [&atCenter] {
        QHash<QString, QJsonObject> byTopic;
        for (const MqttSubscriber::Message& message : atCenter.messages()) {
            if (message.topic.startsWith("homeassistant/sensor/") &&
                !atCenter.latest(message.topic).isEmpty())
                byTopic.insert(message.topic,
                               QJsonDocument::fromJson(atCenter.latest(message.topic)).object());
        }
        return byTopic;
    };
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 12, 20000);
    QSet<QString> uniqueIds;
    QSet<QString> stateTopics;
    for (const QJsonObject& record : records()) {
        uniqueIds << record["unique_id"].toString();
        stateTopics << record["state_topic"].toString() + " " + record["device_class"].toString();
    }
    QCOMPARE(uniqueIds.size(), 12);
    for (const Layout& layout : layouts) {
        for (const char* quantity : {"temperature", "humidity"}) {
            for (int station : {1, 2})
                QVERIFY2(stateTopics.contains(QStringLiteral("%1/hall/%2/state %3")
                                                  .arg(QLatin1String(layout.prefix))
                                                  .arg(station)
                                                  .arg(QLatin1String(quantity))),
                         qPrintable(layout.name));
        }
    }
    // A site with the default prefix keeps the names a single site has always had.
    QCOMPARE(records()
                 .value("homeassistant/sensor/gw-east/hall_1_temperature/config")["unique_id"]
                 .toString(),
             "gw-east_hall_1_temperature");
}

QTEST_GUILESS_MAIN(TestFleetMqtt)
#include "test_fleet_mqtt.moc"
