/*
 * Derives MQTT topics and Home Assistant ids from the configuration, a line's name and a station
 * number. Line names and the client id pass through topicSegment, so they cannot add a topic level
 * or a wildcard, while the prefixes go into topics unchanged. A changed format leaves retained
 * messages behind under the old names.
 */
#include "monitor/mqtt/mqtt_topics.h"

namespace tlx::monitor::mqtt {

namespace {

// ASCII only, so "/", "+", "#", spaces and letters such as "ü" are all replaced.
bool isSegmentCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-';
}

// Monitors bridged into one broker keep their topics apart by their prefixes; with the prefix in
// the node their Home Assistant ids differ too, even where they share a client id.
QString nodeOf(const MqttConfig& config) {
    const QString client = topicSegment(config.clientId);
    // Compared with the default prefix. A client "mon 1" gives "mon_1" with the default, and
    // "site_a_mon_1" with the prefix "site/a".
    return config.topicPrefix == MqttConfig{}.topicPrefix
               ? client
               : topicSegment(config.topicPrefix) + u'_' + client;
}

} // namespace

const char* quantityName(Quantity quantity) {
    return quantity == Quantity::Temperature ? "temperature" : "humidity";
}

QString topicSegment(const QString& name) {
    // An empty name still has to fill its topic level.
    if (name.isEmpty())
        return QStringLiteral("_");
    QString segment = name;
    for (QChar& c : segment) {
        if (!isSegmentCharacter(c))
            c = u'_';
    }
    return segment;
}

TopicNames::TopicNames(const MqttConfig& config)
    : prefix_(config.topicPrefix), discoveryPrefix_(config.discoveryPrefix),
      client_(topicSegment(config.clientId)), node_(nodeOf(config)) {}

QString TopicNames::status() const {
    return prefix_ + u'/' + client_ + QStringLiteral("/status");
}

QString TopicNames::stationTopic(const QString& line, int station, const char* leaf) const {
    return prefix_ + u'/' + topicSegment(line) + u'/' + QString::number(station) + u'/' +
           QLatin1String(leaf);
}

QString TopicNames::state(const QString& line, int station) const {
    return stationTopic(line, station, "state");
}

QString TopicNames::availability(const QString& line, int station) const {
    return stationTopic(line, station, "availability");
}

QString TopicNames::objectId(const QString& line, int station) const {
    return topicSegment(line) + u'_' + QString::number(station);
}

QString TopicNames::discovery(const QString& line, int station, Quantity quantity) const {
    return discoveryPrefix_ + QStringLiteral("/sensor/") + node_ + u'/' + objectId(line, station) +
           u'_' + QLatin1String(quantityName(quantity)) + QStringLiteral("/config");
}

QString TopicNames::discoveryFilter() const {
    // "+" matches exactly one level, here the object id with the quantity, such as
    // "com3_2_humidity".
    return discoveryPrefix_ + QStringLiteral("/sensor/") + node_ + QStringLiteral("/+/config");
}

QString TopicNames::formerDiscoveryFilter() const {
    // Empty when both filters would be the same; publishAll then makes no second subscription.
    return node_ == client_ ? QString()
                            : discoveryPrefix_ + QStringLiteral("/sensor/") + client_ +
                                  QStringLiteral("/+/config");
}

bool TopicNames::ownsRecord(const QString& topic, const QString& stateTopic) const {
    // The closing slash keeps the node "mon" from matching records of "mon2". Records under the
    // former node count as owned only if their state topic lies below this monitor's prefix.
    const QString node = discoveryPrefix_ + QStringLiteral("/sensor/") + node_ + u'/';
    return topic.startsWith(node) || stateTopic.startsWith(prefix_ + u'/');
}

QString TopicNames::deviceId(const QString& line, int station) const {
    return node_ + u'_' + objectId(line, station);
}

QString TopicNames::uniqueId(const QString& line, int station, Quantity quantity) const {
    return deviceId(line, station) + u'_' + QLatin1String(quantityName(quantity));
}

} // namespace tlx::monitor::mqtt
