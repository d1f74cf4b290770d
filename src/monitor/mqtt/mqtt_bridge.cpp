/*
 * Mirrors the stations of a board onto an MQTT broker as retained messages, so that a late
 * subscriber sees the present state at once. Board signals lead to publishStation or followBoard,
 * a fresh connection to publishAll, and incoming retained records to removeLeftover. The two topic
 * sets say what belongs to the configured stations; published_ remembers what was last handed
 * over, so a board signal sends only what changed.
 */
#include "monitor/mqtt/mqtt_bridge.h"

#include "monitor/mqtt/credentials_file.h"
#include "monitor/mqtt/mqtt_payloads.h"
#include "monitor/service_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tlx::monitor::mqtt {

namespace {

const QByteArray Online = QByteArrayLiteral("online");
const QByteArray Offline = QByteArrayLiteral("offline");

} // namespace

MqttBridge::MqttBridge(const MqttConfig& config, StationBoard& board, QObject* parent)
    : QObject(parent), config_(config), board_(board), topics_(config) {
    collectTopics();
    connect(&client_, &MqttClient::connected, this, &MqttBridge::publishAll);
    connect(&board_, &StationBoard::reconfigured, this, &MqttBridge::followBoard);
    connect(&client_, &MqttClient::messageReceived, this, &MqttBridge::removeLeftover);
    connect(&board_, &StationBoard::stationChanged, this,
            [this](const StationView& station) { publishStation(station, false); });
}

MqttBridge::~MqttBridge() {
    stop();
}

QString MqttBridge::start() {
    ClientOptions options;
    options.host = config_.host;
    options.port = config_.port;
    options.clientId = config_.clientId;
    options.keepAliveSeconds = config_.keepAliveSeconds;
    options.caFile = config_.caFile;
    options.certFile = config_.certFile;
    options.keyFile = config_.keyFile;
    // The same topic on which publishAll puts Online, so the Last Will replaces that retained
    // value when the session breaks.
    options.willTopic = topics_.status();
    options.willPayload = Offline;
    options.qos = config_.qos;
    if (!config_.credentialsFile.isEmpty()) {
        const Credentials login = readCredentials(config_.credentialsFile);
        if (!login.error.isEmpty())
            return login.error;
        options.user = login.user;
        options.password = login.password;
    }
    const QString problem = client_.configure(options);
    if (!problem.isEmpty())
        return problem;
    // Set only once login and session are accepted; after a failed start, stop() therefore does
    // nothing.
    running_ = true;
    client_.start();
    return {};
}

void MqttBridge::stop() {
    if (!running_)
        return;
    running_ = false;
    if (client_.isConnected()) {
        for (const StationView& status : board_.stations())
            client_.publish(topics_.availability(status.line, status.station), Offline, config_.qos,
                            true);
        // A clean disconnect makes the broker discard the Last Will, so the offline status has to
        // be published here, before client_.stop().
        client_.publish(topics_.status(), Offline, config_.qos, true);
    }
    client_.stop();
}

// Rebuilds both sets from nothing: two stations give four station topics and, with discovery on,
// four discovery topics. With discovery off the second set stays empty, and removeLeftover then
// treats each record this monitor owns as a leftover.
void MqttBridge::collectTopics() {
    stationTopics_.clear();
    discoveryTopics_.clear();
    for (const StationView& status : board_.stations()) {
        stationTopics_ << topics_.state(status.line, status.station)
                       << topics_.availability(status.line, status.station);
        if (config_.discovery) {
            for (Quantity quantity : {Quantity::Temperature, Quantity::Humidity})
                discoveryTopics_ << topics_.discovery(status.line, status.station, quantity);
        }
    }
}

void MqttBridge::followBoard() {
    // Copied before collectTopics overwrites them: with stations 1 and 2 before and 2 and 3 now,
    // old minus new leaves the topics of station 1.
    const QSet<QString> oldStation = stationTopics_;
    const QSet<QString> oldDiscovery = discoveryTopics_;
    collectTopics();
    if (!client_.isConnected())
        return; // publishAll follows the connection
    for (const QSet<QString>& left :
         {oldStation - stationTopics_, oldDiscovery - discoveryTopics_}) {
        for (const QString& topic : left) {
            // published_ has state topics as keys, so for other topics this removes nothing.
            // Without it a station that came back with the same reading would count as already
            // sent, though its retained state was cleared.
            published_.remove(topic);
            clear(topic);
        }
    }
    // Names and locations may have changed; a station that stayed keeps its availability.
    publishDiscovery();
    for (const StationView& status : board_.stations())
        publishStation(status, false);
}

void MqttBridge::publishDiscovery() {
    if (!config_.discovery)
        return;
    for (const StationView& status : board_.stations()) {
        for (Quantity quantity : {Quantity::Temperature, Quantity::Humidity})
            client_.publish(topics_.discovery(status.line, status.station, quantity),
                            discoveryPayload(topics_, status, quantity), config_.qos, true);
    }
}

void MqttBridge::publishAll() {
    // A new session starts with no memory of what was sent; if a forced publication below fails,
    // the empty entry makes the next board signal try again.
    published_.clear();
    client_.publish(topics_.status(), Online, config_.qos, true);
    // The retained records of earlier runs arrive on this subscription; removeLeftover clears
    // those of stations no longer configured.
    client_.subscribe(topics_.discoveryFilter(), config_.qos);
    // Records an earlier version left under the client id alone go the same way.
    if (!topics_.formerDiscoveryFilter().isEmpty())
        client_.subscribe(topics_.formerDiscoveryFilter(), config_.qos);
    publishDiscovery();
    for (const StationView& status : board_.stations())
        publishStation(status, true);
}

void MqttBridge::publishStation(const StationView& station, bool force) {
    if (!client_.isConnected())
        return;
    const QString stateTopic = topics_.state(station.line, station.station);
    Published& published = published_[stateTopic];
    // Only a reading of this moment (the view's current); a station that stopped answering keeps
    // no value.
    const bool answering = station.current.has_value();
    // The reading's time decides: a second signal with the reading of 12:00:00 sends nothing, one
    // of 12:00:05 does. The time is noted only when publish accepts the message, so a failed one
    // is tried again at the next signal.
    if (answering && (force || station.current->time != published.stateTime)) {
        if (client_.publish(stateTopic, statePayload(*station.current), config_.qos, true))
            published.stateTime = station.current->time;
    }
    const QString availability = QString::fromLatin1(answering ? Online : Offline);
    if (force || availability != published.availability) {
        if (client_.publish(topics_.availability(station.line, station.station),
                            availability.toLatin1(), config_.qos, true))
            published.availability = availability;
    }
}

void MqttBridge::removeLeftover(const QString& topic, const QByteArray& payload, bool retained) {
    // Live messages, deletions (empty payload, such as the echo of clear()) and records of
    // configured stations are left alone.
    if (!retained || payload.isEmpty() || discoveryTopics_.contains(topic))
        return;
    const QJsonObject record = QJsonDocument::fromJson(payload).object();
    // Under the former filter another monitor with this client id may keep its own records.
    if (!topics_.ownsRecord(topic, record.value(QStringLiteral("state_topic")).toString()))
        return;
    clear(topic);
    // The earlier run's state and availability of that station go with it.
    QStringList topics{record.value(QStringLiteral("state_topic")).toString()};
    for (const QJsonValue& entry : record.value(QStringLiteral("availability")).toArray())
        topics << entry.toObject().value(QStringLiteral("topic")).toString();
    for (const QString& stale : std::as_const(topics)) {
        // A record's availability list also names the monitor's own status (see discoveryPayload),
        // which must survive, as must topics a configured station still uses. MQTT forbids
        // wildcards in a topic to publish on.
        if (!stale.isEmpty() && !stationTopics_.contains(stale) && stale != topics_.status() &&
            !stale.contains(u'+') && !stale.contains(u'#'))
            clear(stale);
    }
    logLine(QStringLiteral("MQTT: removed %1, which no configured station has").arg(topic));
}

void MqttBridge::clear(const QString& topic) {
    // A retained message without payload makes the broker delete the one it holds for that topic.
    client_.publish(topic, QByteArray(), config_.qos, true);
}

} // namespace tlx::monitor::mqtt
