#pragma once

#include "line/device.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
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

// TLS of the HTTP port, from the web configuration's tls_server_config.
struct WebTlsConfig {
    QString certFile;
    QString keyFile;
    QString clientCaFile;           // the CA a client's certificate must be signed by
    bool requireClientCert = false; // RequireAndVerifyClientCert
    bool tls13Only = false;         // min_version TLS13; else TLS 1.2 or later
    bool operator==(const WebTlsConfig&) const = default;
};

// What a client of a shared line may do.
enum class ServeRight { None, Read, Write };

// The line's Modbus/TCP Security listener: TLS with a client certificate required and checked,
// the client's rights by the role its certificate carries.
struct ServeTlsConfig {
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 802;
    WebTlsConfig files;                      // the server's certificate and key, the clients' CA
    QList<QPair<QString, ServeRight>> roles; // role: its right
    ServeRight noRole = ServeRight::Read;    // no role, or one not in roles; never Write
    bool operator==(const ServeTlsConfig&) const = default;
};

// The line shared over Modbus TCP: the monitor answers other masters from what it read and puts
// their other requests on the line between its own exchanges.
struct ServeConfig {
    std::optional<QString> address = QStringLiteral("127.0.0.1"); // plain; none: TLS only
    quint16 port = 1502;
    QList<QPair<QHostAddress, int>> writers; // networks whose clients may write; empty: none
    // A reading answers a read while younger than this. Empty: the line's interval.
    std::optional<std::chrono::milliseconds> maxAge;
    int maxConnections = 16;
    std::chrono::milliseconds idleTimeout{60'000};
    int maxInFlight = 4;      // one client's requests waiting for their answer
    int forwardsPerRound = 4; // the line's time left to its own round
    std::optional<ServeTlsConfig> tls;
    bool operator==(const ServeConfig&) const = default;
};

// A station as the log names it: "3 (Office)", or "3" without a name.
inline QString stationLabel(const StationConfig& station) {
    return station.name.isEmpty()
               ? QString::number(station.station)
               : QStringLiteral("%1 (%2)").arg(station.station).arg(station.name);
}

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
    std::optional<ServeConfig> serve; // absent: the line is the monitor's alone
    bool operator==(const LineConfig&) const = default;
};

// Whether two lines are polled alike: every setting the same, stations by number in the same
// order. Names and locations of stations are labels, and how the line is shared is the
// server's: a reload that changes only them keeps the line's poller, its stations' state and
// counters (poller_threads.cpp).
inline bool samePolling(const LineConfig& a, LineConfig b) {
    if (a.stations.size() != b.stations.size())
        return false;
    b.serve = a.serve;
    for (qsizetype i = 0; i < a.stations.size(); ++i) {
        b.stations[i].name = a.stations[i].name;
        b.stations[i].location = a.stations[i].location;
    }
    return a == b;
}

// The web configuration file Prometheus exporters share: TLS, users, headers and a rate limit.
struct WebConfig {
    std::optional<WebTlsConfig> tls;              // absent: plain HTTP
    QList<QPair<QString, QByteArray>> users;      // user and bcrypt hash; empty: no login
    QList<QPair<QByteArray, QByteArray>> headers; // added to every answer
    std::chrono::milliseconds rateInterval{0};    // 0: no rate limit
    int rateBurst = 0;
    bool operator==(const WebConfig&) const = default;
};

struct HttpConfig {
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 9797;
    QString webConfigFile{}; // empty: plain HTTP for everyone
    WebConfig web{};         // read from webConfigFile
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
    QString certFile;        // set with keyFile: the monitor's client certificate
    QString keyFile;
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
