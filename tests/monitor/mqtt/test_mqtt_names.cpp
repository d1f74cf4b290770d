// Topics, payloads and the login file of the MQTT side, without a broker; the settings' rules
// are the configuration file's (test_config_file).
#include "monitor/mqtt/credentials_file.h"
#include "monitor/mqtt/mqtt_payloads.h"
#include "monitor/mqtt/mqtt_topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tlx::monitor;
using namespace tlx::monitor::mqtt;

// Qt Test runs each private slot as a test and finds its table by name: X_data fills the rows,
// then X runs once per row. A renamed slot therefore needs its partner renamed too, and QFETCH
// must use the column names and types given to addColumn.
class TestMqttNames : public QObject {
    Q_OBJECT
private slots:
    void segmentsCarryNoTopicSyntax_data();
    void segmentsCarryNoTopicSyntax();
    void topicsOfAStation_data();
    void topicsOfAStation();
    void stateCarriesTheReading();
    void discoveryDescribesBothEntities_data();
    void discoveryDescribesBothEntities();
    void credentialsFile_data();
    void credentialsFile();
};

// Letters, digits, - and _ pass unchanged and each other character becomes one underscore, so
// different names can give the same segment: "a/b" turns into "a_b".
void TestMqttNames::segmentsCarryNoTopicSyntax_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("segment");
    QTest::newRow("plain") << "line-1_A"
                           << "line-1_A";
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    QTest::newRow("wildcards") << "+#"
                               << "__";
    QTest::newRow("space and dot") << "Floor 2.east"
                                   << "Floor_2_east";
    // The count goes by characters, not by UTF-8 bytes: two characters give two underscores, where
    // their bytes would give six.
    QTest::newRow("chinese") << "一楼"
                             << "__";
    QTest::newRow("dollar") << "$SYS"
                            << "_SYS";
    // An empty name still fills its place; otherwise the topic would have an empty level.
    QTest::newRow("empty") << ""
                           << "_";
}

void TestMqttNames::segmentsCarryNoTopicSyntax() {
    QFETCH(QString, name);
    QFETCH(QString, segment);
    QCOMPARE(topicSegment(name), segment);
}

void TestMqttNames::topicsOfAStation_data() {
    QTest::addColumn<QString>("prefix");
    // The node is the client id alone under the default prefix. Otherwise the prefix, made into
    // one segment, goes before it: "site/tlx3097" and "gw-7" give "site_tlx3097_gw-7".
    QTest::addColumn<QString>("node");
    // With the default prefix the ids stay as a single site has always had them; with a prefix
    // of its own, monitors sharing a client id across bridged brokers still differ.
    QTest::newRow("default prefix") << "tlx3097"
                                    << "gw-7";
    QTest::newRow("site prefix") << "site/tlx3097"
                                 << "site_tlx3097_gw-7";
}

void TestMqttNames::topicsOfAStation() {
    QFETCH(QString, prefix);
    QFETCH(QString, node);
    MqttConfig config;
    config.clientId = QStringLiteral("gw-7");
    config.topicPrefix = prefix;
    const TopicNames topics(config);
    // Status, state and availability topics keep the slashes of the prefix as topic levels; the
    // discovery topics below use the flattened node instead.
    QCOMPARE(topics.status(), prefix + "/gw-7/status");
    QCOMPARE(topics.state("Floor 2", 12), prefix + "/Floor_2/12/state");
    QCOMPARE(topics.availability("Floor 2", 12), prefix + "/Floor_2/12/availability");
    // Line, station and quantity share one level here, "Floor_2_12_humidity", because the + in the
    // discovery filter matches exactly one level.
    QCOMPARE(topics.discovery("Floor 2", 12, Quantity::Humidity),
             "homeassistant/sensor/" + node + "/Floor_2_12_humidity/config");
    QCOMPARE(topics.discoveryFilter(), "homeassistant/sensor/" + node + "/+/config");
    QCOMPARE(topics.uniqueId("Floor 2", 12, Quantity::Temperature),
             node + "_Floor_2_12_temperature");
    // The former filter names the node by client id alone. Under the default prefix that would be
    // the same text as discoveryFilter(), so the result is empty there.
    QCOMPARE(topics.formerDiscoveryFilter(),
             node == "gw-7" ? QString() : QStringLiteral("homeassistant/sensor/gw-7/+/config"));
}

void TestMqttNames::stateCarriesTheReading() {
    Reading reading;
    // Temperature and humidity are held in hundredths: -525 is written as -5.25 and 4150 as 41.5,
    // while illuminance goes out unscaled.
    reading.temperature = -525;
    reading.humidity = 4150;
    reading.illuminance = 812;
    reading.time = QDateTime(QDate(2026, 12, 13), QTime(21, 5, 9, 40), Qt::UTC);
    // The comparison is byte for byte, so it also fixes the alphabetical key order, which is how
    // QJsonObject writes keys, and the three digits of the milliseconds: 40 becomes .040.
    QCOMPARE(statePayload(reading), QByteArray(R"({"humidity":41.5,"illuminance":812,)"
                                               R"("temperature":-5.25,)"
                                               R"("time":"2026-12-13T21:05:09.040Z"})"));
}

void TestMqttNames::discoveryDescribesBothEntities_data() {
    // The enum travels as an int, a type the meta-type system already knows, and is cast back
    // where the payload is made.
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("deviceClass");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("name");
    // The device class is also the ending of the unique id and the key in the value template, so
    // it has to match a key that statePayload writes.
    QTest::newRow("temperature") << int(Quantity::Temperature) << "temperature"
                                 << "°C"
                                 << "Temperature";
    QTest::newRow("humidity") << int(Quantity::Humidity) << "humidity"
                              << "%"
                              << "Humidity";
}

void TestMqttNames::discoveryDescribesBothEntities() {
    QFETCH(int, quantity);
    QFETCH(QString, deviceClass);
    QFETCH(QString, unit);
    QFETCH(QString, name);
    MqttConfig config;
    // The config is left at its defaults, which is where "tlx3097" and "tlx3097-monitor" in the
    // expected topics and ids come from.
    const TopicNames topics(config);
    StationView station;
    station.line = QStringLiteral("east");
    station.station = 3;
    station.name = QStringLiteral("会议室");
    station.location = QStringLiteral("Floor 2");

    const QJsonObject record =
        QJsonDocument::fromJson(discoveryPayload(topics, station, Quantity(quantity))).object();
    QCOMPARE(record["name"].toString(), name);
    QCOMPARE(record["device_class"].toString(), deviceClass);
    QCOMPARE(record["unit_of_measurement"].toString(), unit);
    QCOMPARE(record["state_class"].toString(), "measurement");
    // Ids and topics are built from the line and the station number. The display name stays out of
    // them, so renaming a station does not make a new entity.
    QCOMPARE(record["unique_id"].toString(), "tlx3097-monitor_east_3_" + deviceClass);
    QCOMPARE(record["state_topic"].toString(), "tlx3097/east/3/state");
    QCOMPARE(record["value_template"].toString(), "{{ value_json." + deviceClass + " }}");
    const QJsonArray availability = record["availability"].toArray();
    QCOMPARE(availability.size(), 2);
    QCOMPARE(availability[0]["topic"].toString(), "tlx3097/east/3/availability");
    QCOMPARE(availability[1]["topic"].toString(), "tlx3097/tlx3097-monitor/status");
    // With "all", Home Assistant shows the entity as available when both topics say so: the
    // station's own and the monitor's status.
    QCOMPARE(record["availability_mode"].toString(), "all");
    const QJsonObject device = record["device"].toObject();
    // The identifier is the unique id without its quantity, which puts temperature and humidity of
    // one station under one device.
    QCOMPARE(device["identifiers"].toArray(), QJsonArray{"tlx3097-monitor_east_3"});
    QCOMPARE(device["name"].toString(), "会议室");
    QCOMPARE(device["model"].toString(), "TLX3097");
    QCOMPARE(device["suggested_area"].toString(), "Floor 2");

    // Without a name the device is called after its line and number; without a location the area
    // key is left out, not sent empty.
    station.name.clear();
    station.location.clear();
    const QJsonObject unnamed =
        QJsonDocument::fromJson(discoveryPayload(topics, station, Quantity(quantity)))
            .object()["device"]
            .toObject();
    QCOMPARE(unnamed["name"].toString(), "TLX3097 east station 3");
    QVERIFY(!unnamed.contains("suggested_area"));
}

void TestMqttNames::credentialsFile_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no such file
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::newRow("user and password") << QByteArray("monitor:s3cret\n") << "monitor"
                                       << "s3cret" << QString();
    // The first colon divides user from password, later ones belong to the password, and neither
    // the CR nor the second line gets into it.
    QTest::newRow("colon in password") << QByteArray("monitor:a:b\r\nsecond line\n") << "monitor"
                                       << "a:b" << QString();
    QTest::newRow("no newline") << QByteArray("u:p") << "u"
                                << "p" << QString();
    // A password may be empty, but a user may not, as the "no user" row shows.
    QTest::newRow("empty password") << QByteArray("u:\n") << "u"
                                    << "" << QString();
    QTest::newRow("no colon") << QByteArray("monitor s3cret\n") << ""
                              << ""
                              << "the first line is not user:password";
    QTest::newRow("no user") << QByteArray(":s3cret\n") << ""
                             << ""
                             << "the first line is not user:password";
    QTest::newRow("missing file") << QByteArray() << ""
                                  << ""
                                  << "No such file";
}

void TestMqttNames::credentialsFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("login");
    // The file object goes out of scope with this block, which closes it and writes its buffer out
    // before readCredentials opens the path.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Credentials login = readCredentials(path);
    QCOMPARE(login.user, user);
    QCOMPARE(login.password, password);
    if (error.isEmpty()) {
        QCOMPARE(login.error, QString());
    } else {
        // An error has to name the file, and it must not quote the faulty line, since that line
        // may hold the password.
        QVERIFY2(login.error.contains(error) && login.error.contains(path),
                 qPrintable(login.error));
        QVERIFY(!login.error.contains("s3cret"));
    }
}

// These tests need an event loop at most, so the main function makes a QCoreApplication and runs
// without a display.
QTEST_GUILESS_MAIN(TestMqttNames)
#include "test_mqtt_names.moc"
