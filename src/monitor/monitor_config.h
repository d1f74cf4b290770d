#pragma once

#include "line/device.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tlx::monitor {

// One sensor on a line, as the configuration names it.
struct StationConfig {
    int station = 1;
    QString name;
    QString location;
    bool operator==(const StationConfig&) const = default;
};

// One RS-485 line: a serial device or a network endpoint, as tlx3097-cli's --port takes it.
struct LineConfig {
    QString name; // the "line" label and the topic segment; unique in the file
    QString endpoint;
    int baud = 9600;
    std::chrono::milliseconds interval{1000};
    std::optional<std::chrono::milliseconds> timeout; // empty: the engine's default for the line
    int retries = 1;
    std::optional<line::Rs485> rs485; // a serial line's direction control by RTS
    QList<StationConfig> stations;
    bool operator==(const LineConfig&) const = default;
};

// Whether two lines are polled alike: the same name, port, timing and station numbers in the
// same order. Names and locations of stations are labels: a reload that changes only them keeps
// the line's poller, its stations' state and counters (poller_threads.cpp).
inline bool samePolling(const LineConfig& a, const LineConfig& b) {
    if (a.name != b.name || a.endpoint != b.endpoint || a.baud != b.baud ||
        a.interval != b.interval || a.timeout != b.timeout || a.retries != b.retries ||
        a.stations.size() != b.stations.size())
        return false;
    for (qsizetype i = 0; i < a.stations.size(); ++i)
        if (a.stations[i].station != b.stations[i].station)
            return false;
    return true;
}

struct HttpConfig {
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 9797;
    bool operator==(const HttpConfig&) const = default;
};

struct MqttConfig {
    bool enabled = false;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 1883;
    QString clientId = QStringLiteral("tlx3097-monitor");
    QString topicPrefix = QStringLiteral("tlx3097");
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QString credentialsFile; // "user:password" on its first line; empty: no login
    QString caFile;          // set: TLS to the broker, checked against this CA
    int keepAliveSeconds = 60;
    int qos = 1;
    bool operator==(const MqttConfig&) const = default;
};

// Where the readings are kept across restarts, and for how long at one-minute resolution.
struct HistoryConfig {
    QString path; // empty: the state folder (historyDefaultPath)
    std::chrono::milliseconds retention = std::chrono::hours(24 * 30);
    bool operator==(const HistoryConfig&) const = default;
};

struct MonitorConfig {
    QList<LineConfig> lines;
    HttpConfig http;
    MqttConfig mqtt;
    HistoryConfig history;
};

} // namespace tlx::monitor
