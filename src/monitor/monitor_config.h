#pragma once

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
};

// One RS-485 line: a serial device or a network endpoint, as tlx3097-cli's --port takes it.
struct LineConfig {
    QString name; // the "line" label and the topic segment; unique in the file
    QString endpoint;
    int baud = 9600;
    std::chrono::milliseconds interval{1000};
    std::optional<std::chrono::milliseconds> timeout; // empty: the engine's default for the line
    int retries = 1;
    QList<StationConfig> stations;
};

struct HttpConfig {
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 9797;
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
};

struct MonitorConfig {
    QList<LineConfig> lines;
    HttpConfig http;
    MqttConfig mqtt;
};

} // namespace tlx::monitor
