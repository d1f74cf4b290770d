#include "monitor/http_server.h"

#include <QHostAddress>
#include <QTcpServer>

namespace tlx::monitor {

QString HttpServer::listen(const HttpConfig& config) {
    // Our own QTcpServer, so that a refused address says why.
    auto* tcp = new QTcpServer(&server_);
    if (!tcp->listen(QHostAddress(config.address), config.port)) {
        const QString why = tcp->errorString();
        delete tcp;
        return why;
    }
    port_ = tcp->serverPort();
    server_.bind(tcp);
    return {};
}

} // namespace tlx::monitor
