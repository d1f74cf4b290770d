#pragma once

#include "monitor/http_server.h"
#include "monitor/monitor_config.h"
#include "monitor/mqtt/mqtt_bridge.h"
#include "monitor/poller_threads.h"
#include "monitor/station_board.h"
#include "monitor/web/history.h"

#include <QString>

#include <memory>

namespace tlx::monitor {

// Everything that runs from one configuration: the board, one poller per line on the pollers'
// threads, the HTTP server
// with its routes, and the parts that follow the board. Reading the configuration again makes a
// new session.
class MonitorSession {
public:
    // configDir: the configuration file's folder, for ports/comN.
    MonitorSession(const MonitorConfig& config, const QString& configDir);
    ~MonitorSession();
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    // Adds the routes, listens and starts every line. Returns why it cannot, or an empty text.
    QString start();

    const MonitorConfig& config() const { return config_; }
    StationBoard& board() { return board_; }
    HttpServer& http() { return http_; }

private:
    MonitorConfig config_;
    StationBoard board_;
    web::History history_; // the page's recent readings; outlives the server's routes
    HttpServer http_;
    PollerThreads pollers_;
    // The parts that follow the board; they end first.
    std::unique_ptr<mqtt::MqttBridge> mqtt_; // with an mqtt section only
};

} // namespace tlx::monitor
