#include "monitor/http_server.h"

#include <QHostAddress>

namespace tlx::monitor {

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
    server_.bind(tcp);
    return {};
}

} // namespace tlx::monitor
