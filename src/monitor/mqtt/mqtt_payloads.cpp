/*
 * Builds the JSON texts the bridge publishes: a reading's values, and the record from which Home
 * Assistant makes one entity. The two fit together through shared names: the record's state_topic
 * comes from the same TopicNames the bridge publishes with, and its value_template picks a key of
 * the state by quantityName.
 */
#include "monitor/mqtt/mqtt_payloads.h"

#include "monitor/reading_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tlx::monitor::mqtt {

QByteArray statePayload(const Reading& reading) {
    return QJsonDocument(readingJson(reading)).toJson(QJsonDocument::Compact);
}

QByteArray discoveryPayload(const TopicNames& topics, const StationView& station,
                            Quantity quantity) {
    const bool temperature = quantity == Quantity::Temperature;
    // Both quantities of a station carry the same identifiers, so Home Assistant joins them in one
    // device. Without a configured name, line "hall" and station 3 give "TLX3097 hall station 3".
    QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{topics.deviceId(station.line, station.station)}},
        {QStringLiteral("name"),
         station.name.isEmpty()
             ? QStringLiteral("TLX3097 %1 station %2").arg(station.line).arg(station.station)
             : station.name},
        {QStringLiteral("model"), QStringLiteral("TLX3097")},
    };
    // Left out when empty, so that no nameless area is suggested.
    if (!station.location.isEmpty())
        device.insert(QStringLiteral("suggested_area"), station.location);
    // For humidity the template becomes "{{ value_json.humidity }}", so the keys statePayload
    // writes and the names from quantityName have to stay the same.
    const QJsonObject entity{
        {QStringLiteral("name"),
         temperature ? QStringLiteral("Temperature") : QStringLiteral("Humidity")},
        {QStringLiteral("unique_id"), topics.uniqueId(station.line, station.station, quantity)},
        {QStringLiteral("device_class"), QLatin1String(quantityName(quantity))},
        {QStringLiteral("unit_of_measurement"),
         temperature ? QStringLiteral("°C") : QStringLiteral("%")},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("state_topic"), topics.state(station.line, station.station)},
        {QStringLiteral("value_template"),
         QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(quantityName(quantity)))},
        {QStringLiteral("availability"),
         QJsonArray{
             QJsonObject{
                 {QStringLiteral("topic"), topics.availability(station.line, station.station)}},
             QJsonObject{{QStringLiteral("topic"), topics.status()}},
         }},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), device},
    };
    return QJsonDocument(entity).toJson(QJsonDocument::Compact);
}

} // namespace tlx::monitor::mqtt
