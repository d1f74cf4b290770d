#pragma once

#include "monitor/monitor_config.h"
#include "monitor/mqtt/mqtt_client.h"
#include "monitor/mqtt/mqtt_topics.h"
#include "monitor/station_board.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace tlx::monitor::mqtt {

// Hands the station board to an MQTT broker: per station a retained state with the current
// reading and an availability, the monitor's status with its Last Will, and Home Assistant's
// discovery records. Everything is published again whenever the connection comes back.
class MqttBridge : public QObject {
    Q_OBJECT
public:
    MqttBridge(const MqttConfig& config, StationBoard& board, QObject* parent = nullptr);
    ~MqttBridge() override;

    // Reads the login and starts connecting; an empty text when it runs, else why not (nothing
    // is sent then). The names are as the configuration file's reading passed them
    // (config_mqtt.cpp): valid topic levels.
    QString start();
    // Every station and the monitor go "offline", then the session ends.
    void stop();
    bool isConnected() const { return client_.isConnected(); }

private:
    struct Published {
        QString availability;
        QDateTime stateTime;
    };

    // The topics of the board's stations, as they are now.
    void collectTopics();
    // The board changed its stations: those that left are cleared, the others published.
    void followBoard();
    void publishDiscovery();
    void publishAll();
    void publishStation(const StationView& station, bool force);
    void removeLeftover(const QString& topic, const QByteArray& payload, bool retained);
    void clear(const QString& topic);

    MqttConfig config_;
    StationBoard& board_;
    TopicNames topics_;
    MqttClient client_;
    QSet<QString> discoveryTopics_;       // of the configured stations, while discovery is on
    QSet<QString> stationTopics_;         // state and availability of the configured stations
    QHash<QString, Published> published_; // by state topic, since the connection came up
    bool running_ = false;
};

} // namespace tlx::monitor::mqtt
