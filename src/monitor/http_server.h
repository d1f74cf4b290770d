#pragma once

#include "monitor/http_connections.h"
#include "monitor/monitor_config.h"

#include <QHttpServer>
#include <QString>

namespace tlx::monitor {

// The monitor's one HTTP server. Parts add their routes to server() (a function taking
// QHttpServer&, as addMetricsRoute); listen() opens the configured address. Connections are
// closed as HTTP says (HttpConnections).
class HttpServer {
public:
    explicit HttpServer(const HttpLimits& limits = {}) : limits_(limits) {}

    // Listens on the address and port of the configuration (port 0: any free port). Returns
    // why it cannot, or an empty text.
    QString listen(const HttpConfig& config);
    // The port it listens on, once it does.
    quint16 port() const { return port_; }
    // Connections open now.
    int connections() const { return connections_ ? connections_->openConnections() : 0; }

    QHttpServer& server() { return server_; }

private:
    HttpLimits limits_;
    QHttpServer server_;
    quint16 port_ = 0;
    HttpConnections* connections_ = nullptr; // owned by server_
};

} // namespace tlx::monitor
