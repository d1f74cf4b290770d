#include "monitor/mqtt/mqtt_topics.h"

#include <QHash>

namespace tlx::monitor::mqtt {

namespace {

bool isSegmentCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-';
}

// A prefix may have several levels ("site/tlx3097") but no wildcard and no empty level.
QString prefixProblem(const QString& key, const QString& prefix) {
    if (prefix.isEmpty())
        return QStringLiteral("mqtt: %1 is empty").arg(key);
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.contains(QChar(0)))
        return QStringLiteral("mqtt: %1 \"%2\" holds a wildcard (+ or #)").arg(key, prefix);
    if (prefix.split(u'/').contains(QString()))
        return QStringLiteral("mqtt: %1 \"%2\" has an empty level").arg(key, prefix);
    if (prefix.startsWith(u'$'))
        return QStringLiteral("mqtt: %1 \"%2\" starts with $, which brokers keep for themselves")
            .arg(key, prefix);
    return {};
}

// Monitors bridged into one broker keep their topics apart by their prefixes; with the prefix in
// the node their Home Assistant ids differ too, even where they share a client id.
QString nodeOf(const MqttConfig& config) {
    const QString client = topicSegment(config.clientId);
    return config.topicPrefix == MqttConfig{}.topicPrefix
               ? client
               : topicSegment(config.topicPrefix) + u'_' + client;
}

} // namespace

const char* quantityName(Quantity quantity) {
    return quantity == Quantity::Temperature ? "temperature" : "humidity";
}

QString topicSegment(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("_");
    QString segment = name;
    for (QChar& c : segment) {
        if (!isSegmentCharacter(c))
            c = u'_';
    }
    return segment;
}

QStringList mqttConfigProblems(const MonitorConfig& config) {
    QStringList lineNames;
    for (const LineConfig& line : config.lines)
        lineNames << line.name;
    return mqttConfigProblems(config.mqtt, lineNames);
}

QStringList mqttConfigProblems(const MqttConfig& mqtt, const QStringList& lineNames) {
    QStringList problems;
    if (mqtt.host.isEmpty())
        problems << QStringLiteral("mqtt: host is empty");
    if (mqtt.port == 0)
        problems << QStringLiteral("mqtt: port 0 is no port");
    if (mqtt.clientId.isEmpty() || topicSegment(mqtt.clientId) != mqtt.clientId)
        problems << QStringLiteral("mqtt: client_id \"%1\" must be letters, digits, _ and - only")
                        .arg(mqtt.clientId);
    for (const auto& [key, prefix] : {std::pair{"topic_prefix", mqtt.topicPrefix},
                                      std::pair{"discovery_prefix", mqtt.discoveryPrefix}}) {
        const QString problem = prefixProblem(QLatin1String(key), prefix);
        if (!problem.isEmpty())
            problems << problem;
    }
    if (mqtt.qos < 0 || mqtt.qos > 2)
        problems << QStringLiteral("mqtt: qos %1 is not 0, 1 or 2").arg(mqtt.qos);
    // libmosquitto takes 0 (no keep-alive) or at least 5 seconds.
    if (mqtt.keepAliveSeconds != 0 && (mqtt.keepAliveSeconds < 5 || mqtt.keepAliveSeconds > 65535))
        problems << QStringLiteral("mqtt: keepalive %1 is not 0 or 5 to 65535 seconds")
                        .arg(mqtt.keepAliveSeconds);

    QHash<QString, QString> lineOfSegment;
    for (const QString& line : lineNames) {
        const QString segment = topicSegment(line);
        const auto other = lineOfSegment.constFind(segment);
        if (other != lineOfSegment.constEnd() && *other != line)
            problems << QStringLiteral("mqtt: lines \"%1\" and \"%2\" share the topic level \"%3\"")
                            .arg(*other, line, segment);
        lineOfSegment.insert(segment, line);
    }
    return problems;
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
    return discoveryPrefix_ + QStringLiteral("/sensor/") + node_ + QStringLiteral("/+/config");
}

QString TopicNames::formerDiscoveryFilter() const {
    return node_ == client_ ? QString()
                            : discoveryPrefix_ + QStringLiteral("/sensor/") + client_ +
                                  QStringLiteral("/+/config");
}

bool TopicNames::ownsRecord(const QString& topic, const QString& stateTopic) const {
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
