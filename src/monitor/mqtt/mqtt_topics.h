#pragma once

#include "monitor/monitor_config.h"

#include <QString>

namespace tlx::monitor::mqtt {

enum class Quantity { Temperature, Humidity };
const char* quantityName(Quantity quantity); // "temperature", "humidity"

// A configured name as one topic level and Home Assistant id part: letters, digits, "_" and "-"
// stay, anything else (spaces, "/", "+", "#", non-ASCII) becomes "_".
QString topicSegment(const QString& name);

// Every topic the monitor publishes or watches, from the MQTT settings.
class TopicNames {
public:
    explicit TopicNames(const MqttConfig& config);

    QString status() const; // <prefix>/<client id>/status: "online", Last Will "offline"
    QString state(const QString& line, int station) const;
    QString availability(const QString& line, int station) const;

    // <discovery prefix>/sensor/<client id>/<line>_<station>_<quantity>/config
    QString discovery(const QString& line, int station, Quantity quantity) const;
    // Every discovery topic of this monitor, left by any run.
    QString discoveryFilter() const;
    // Where earlier versions put the records of a monitor with its own topic prefix (under the
    // client id alone); empty with the default prefix, whose records stay where they were.
    QString formerDiscoveryFilter() const;
    // Whether a retained record on either filter is this monitor's: any under its node, one
    // under the former filter only when it names a state topic under this monitor's prefix.
    bool ownsRecord(const QString& topic, const QString& stateTopic) const;

    QString deviceId(const QString& line, int station) const;
    QString uniqueId(const QString& line, int station, Quantity quantity) const;

private:
    QString stationTopic(const QString& line, int station, const char* leaf) const;
    QString objectId(const QString& line, int station) const;

    QString prefix_;
    QString discoveryPrefix_;
    QString client_; // the client id as one level: the status topic's
    QString node_;   // the discovery records' level and the start of every Home Assistant id
};

} // namespace tlx::monitor::mqtt
