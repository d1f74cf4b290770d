#include "monitor/http/http_server.h"

#include "monitor/http/guarded_routes.h"

#include <QHostAddress>

namespace tlx::monitor::http {

HttpServer::HttpServer(const HttpLimits& limits) : limits_(limits) {
    guardRoutes(server_, gate_);
}

QString HttpServer::listen(const HttpConfig& config) {
    // Our own QTcpServer, so that a refused address says why and connections end as HTTP says.
    auto* tcp = new HttpConnections(limits_, &server_);
    if (!tcp->listen(QHostAddress(config.address), config.port)) {
        const QString why = tcp->errorString();
        delete tcp;
        return why;
    }
    port_ = tcp->serverPort();
    connections_ = tcp;
    configure(config.web);
    server_.bind(tcp);
    return {};
}

void HttpServer::configure(const WebConfig& web) {
    gate_.configure(web);
    if (web.tls == tlsConfig_)
        return;
    if (!web.tls) {
        tlsConfig_.reset();
        tlsWatch_.reset();
        connections_->setTls(std::nullopt);
        return;
    }
    auto watch = std::make_unique<TlsWatch>(*web.tls);
    if (!watch->configuration() && tlsWatch_)
        return; // the files changed since they were checked: the settings in use stay
    tlsConfig_ = web.tls;
    tlsWatch_ = std::move(watch);
    // Files that never served: no handshake succeeds, rather than plain HTTP.
    connections_->setTls(tlsWatch_->configuration().value_or(QSslConfiguration()));
    QObject::connect(tlsWatch_.get(), &TlsWatch::changed, connections_,
                     [this](const QSslConfiguration& tls) { connections_->setTls(tls); });
}

} // namespace tlx::monitor::http
