#pragma once

#include "monitor/monitor_config.h"

#include <QHttpServer>
#include <QString>

namespace tlx::monitor {

// The monitor's one HTTP server. Parts add their routes to server() (a function taking
// QHttpServer&, as addMetricsRoute); listen() opens the configured address.
class HttpServer {
public:
    // Listens on the address and port of the configuration (port 0: any free port). Returns
    // why it cannot, or an empty text.
    QString listen(const HttpConfig& config);
    // The port it listens on, once it does.
    quint16 port() const { return port_; }

    QHttpServer& server() { return server_; }

private:
    QHttpServer server_;
    quint16 port_ = 0;
};

} // namespace tlx::monitor
