#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <optional>

class QSslSocket;
class QTcpSocket;

namespace tlx::monitor::http {

// How long a connection may wait, and how many may be open.
struct HttpLimits {
    std::chrono::milliseconds idle{60'000};    // keep-alive between requests
    std::chrono::milliseconds request{10'000}; // from a request's first byte to its end
    int connections = 512;                     // beyond: the oldest idle one is closed
};

// The listening socket under QHttpServer, which hands it each connection: closes one after the
// answer to an HTTP/1.0 or "Connection: close" request, one idle too long, one whose request
// does not arrive whole in time, and the oldest idle one when too many are open. It reads each
// request's head as it arrives (before QHttpServer takes the bytes) and leaves the answer to it.
// With TLS settings each connection is encrypted first (within the request time) and handed on
// once it is; a plain HTTP request is answered 400 in clear text and closed.
class HttpConnections : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpConnections(const HttpLimits& limits, QObject* parent = nullptr);

    int openConnections() const { return int(connections_.size() + handshakes_.size()); }

    // TLS for the connections that come from now on; none: plain HTTP.
    void setTls(const std::optional<QSslConfiguration>& tls) { tls_ = tls; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Connection;
    void dropped(Connection* connection);
    bool makeRoom();
    void acceptTls(qintptr descriptor);
    void firstBytes(QSslSocket* socket);
    void handOn(QTcpSocket* socket);

    HttpLimits limits_;
    std::optional<QSslConfiguration> tls_;
    QList<Connection*> connections_; // oldest first
    QList<QSslSocket*> handshakes_;  // not yet encrypted
};

} // namespace tlx::monitor::http
