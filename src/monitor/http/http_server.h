#pragma once

#include "monitor/http/access_gate.h"
#include "monitor/http/http_connections.h"
#include "monitor/http/tls_watch.h"
#include "monitor/monitor_config.h"

#include <QHttpServer>
#include <QString>

#include <memory>

namespace tlx::monitor::http {

// The monitor's one HTTP server. Parts add their routes to server() (a function taking
// QHttpServer&, as addMetricsRoute); listen() opens the configured address. Connections are
// closed as HTTP says (HttpConnections); every route is under the web configuration's rules
// (TLS, users, rate limit, headers), which configure() changes without closing the port.
class HttpServer {
public:
    explicit HttpServer(const HttpLimits& limits = {});

    // Listens on the address and port of the configuration (port 0: any free port), with its
    // web configuration. Returns why it cannot, or an empty text.
    QString listen(const HttpConfig& config);
    // The web configuration for the requests and connections from now on.
    void configure(const WebConfig& web);
    // The port it listens on, once it does.
    quint16 port() const { return port_; }
    // Whether new connections are encrypted.
    bool tls() const { return tlsWatch_ != nullptr; }
    // Connections open now.
    int connections() const { return connections_ ? connections_->openConnections() : 0; }

    QHttpServer& server() { return server_; }
    const AccessGate& gate() const { return gate_; }

private:
    HttpLimits limits_;
    AccessGate gate_; // before server_, whose first rule it is
    QHttpServer server_;
    quint16 port_ = 0;
    HttpConnections* connections_ = nullptr; // owned by server_
    std::unique_ptr<TlsWatch> tlsWatch_;
    std::optional<WebTlsConfig> tlsConfig_;
};

} // namespace tlx::monitor::http
