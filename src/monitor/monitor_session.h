#pragma once

#include "monitor/gateway/line_gateway.h"
#include "monitor/history/history.h"
#include "monitor/http/http_server.h"
#include "monitor/monitor_config.h"
#include "monitor/mqtt/mqtt_bridge.h"
#include "monitor/poller_threads.h"
#include "monitor/station_board.h"

#include <QString>

#include <memory>
#include <vector>

namespace tlx::monitor {

// Everything that runs from one configuration: the board, one poller per line on the pollers'
// threads, the HTTP server with its routes, and the parts that follow the board. Reading the
// configuration again keeps what did not change: a line polled alike (samePolling) keeps its
// poller and its stations' state under their new names, the HTTP server stays unless its address
// or port changed (a new web configuration applies on the same port), the MQTT session unless
// mqtt changed.
class MonitorSession {
public:
    // configDir: the configuration file's folder, for ports/comN.
    MonitorSession(const MonitorConfig& config, const QString& configDir);
    ~MonitorSession();
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    // Adds the routes, listens and starts every line. Returns why it cannot, or an empty text.
    QString start();
    // Takes the new configuration, restarting only the parts it changed. Returns why it cannot
    // (the new address refused), or an empty text.
    QString reload(const MonitorConfig& config);

    const MonitorConfig& config() const { return config_; }
    StationBoard& board() { return board_; }

private:
    QString listen();
    QString startMqtt();
    // The Modbus TCP server of each line with a serve section; one whose line is configured
    // alike goes on with its connections.
    QString startGateways();
    gateway::LineAccess accessTo(const QString& line);

    MonitorConfig config_;
    QString configDir_;
    StationBoard board_;
    history::History history_; // the readings for the page; outlives the server's routes
    std::unique_ptr<http::HttpServer> http_;
    PollerThreads pollers_;
    std::vector<std::unique_ptr<gateway::LineGateway>> gateways_;
    // The parts that follow the board; they end first.
    std::unique_ptr<mqtt::MqttBridge> mqtt_; // with an mqtt section only
};

} // namespace tlx::monitor
