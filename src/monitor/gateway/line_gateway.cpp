/*
 * Accepts Modbus TCP clients, plain or over TLS, and carries their requests to the handler and the
 * replies back. Both listeners end in adopt(), which enters the socket in clients_; that map is
 * the one record of who is served, and the callbacks look a socket up there before touching its
 * client. Bytes pass from onReadyRead() through the client's stream to the handler, whose reply
 * reaches answer() at once or later. A connection leaves the map when its peer disconnects or
 * through drop().
 */
#include "monitor/gateway/line_gateway.h"

#include "monitor/service_log.h"

#include <algorithm>
#include <vector>

namespace tlx::monitor::gateway {

LineGateway::LineGateway(const LineConfig& line, const StationBoard& board, LineAccess access,
                         QObject* parent)
    : QObject(parent), line_(line), serve_(line.serve.value_or(ServeConfig{})),
      handler_(line, board, std::move(access)) {
    // An idle connection is closed within a quarter of the time-out after it.
    idleSweep_.setInterval(std::max(serve_.idleTimeout / 4, std::chrono::milliseconds(250)));
    // With a time-out of 60 s the sweep runs every 15 s, so a silent client goes after 60 to about
    // 75 s. The floor of 250 ms applies to time-outs under one second.
    connect(&idleSweep_, &QTimer::timeout, this, &LineGateway::sweepIdle);
    idleSweep_.start();
}

// The sockets are children of this object and outlive clients_, which goes with the members.
// Cutting their signals first keeps a late disconnected from looking in a map that is being torn
// down.
LineGateway::~LineGateway() {
    for (auto& [socket, client] : clients_)
        if (client->socket)
            client->socket->disconnect(this);
}

// Opens the plain listener first, then the TLS one, and returns at the first failure. With neither
// configured it opens nothing and returns an empty string.
QString LineGateway::listen() {
    const QString rights = serve_.writers.isEmpty() ? QStringLiteral("read-only")
                                                    : QStringLiteral("writes from serve.writers");
    if (serve_.address) {
        plain_ = std::make_unique<QTcpServer>();
        connect(plain_.get(), &QTcpServer::newConnection, this, &LineGateway::onNewConnection);
        if (!plain_->listen(QHostAddress(*serve_.address), serve_.port))
            return QStringLiteral("line %1: cannot listen on %2:%3 for Modbus TCP: %4")
                .arg(line_.name, *serve_.address)
                .arg(serve_.port)
                .arg(plain_->errorString());
        // The port is asked of the server, not of the configuration: for port 0 the system picks
        // one.
        logLine(QStringLiteral("line %1: Modbus TCP on %2:%3, %4")
                    .arg(line_.name, *serve_.address)
                    .arg(plain_->serverPort())
                    .arg(rights));
    }
    if (serve_.tls) {
        const ServeTlsConfig& tls = *serve_.tls;
        tlsWatch_ = std::make_unique<http::TlsWatch>(
            tls.files, QStringLiteral("line %1: Modbus/TCP Security").arg(line_.name));
        tls_ = std::make_unique<TlsListener>(line_.name, serve_.maxConnections);
        tls_->setConfiguration(tlsWatch_->configuration());
        // Later configurations replace the one the listener holds without closing it.
        connect(tlsWatch_.get(), &http::TlsWatch::changed, tls_.get(),
                [this](const QSslConfiguration& configuration) {
                    tls_->setConfiguration(configuration);
                });
        connect(tls_.get(), &TlsListener::secured, this, &LineGateway::onSecured);
        if (!tls_->listen(QHostAddress(tls.address), tls.port))
            return QStringLiteral("line %1: cannot listen on %2:%3 for Modbus/TCP Security: %4")
                .arg(line_.name, tls.address)
                .arg(tls.port)
                .arg(tls_->errorString());
        logLine(QStringLiteral("line %1: Modbus/TCP Security on %2:%3, rights by role")
                    .arg(line_.name, tls.address)
                    .arg(tls_->serverPort()));
    }
    return {};
}

void LineGateway::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied. The right is
    // settled here and holds as long as the connection does.
    while (QTcpSocket* socket = plain_->nextPendingConnection()) {
        const ServeRight right = plainRight(serve_, socket->peerAddress());
        adopt(socket, {right, clientName(*socket), QStringLiteral("serve.writers")});
    }
}

void LineGateway::onSecured(QSslSocket* socket) {
    const QSslCertificate certificate = socket->peerCertificate();
    const std::optional<QString> role = certificateRole(certificate);
    const QString subject = certificate.subjectDisplayName();
    const QString roleText =
        role ? QStringLiteral("role %1").arg(*role) : QStringLiteral("no role");
    adopt(socket,
          {roleRight(*serve_.tls, role),
           QStringLiteral("%1 (CN=%2, %3)").arg(clientName(*socket), subject, roleText), roleText});
}

void LineGateway::adopt(QTcpSocket* socket, ClientRights rights) {
    socket->setParent(this);
    // Plain and TLS clients count together. With a limit of 8 the eighth is taken and the ninth
    // shed.
    if (static_cast<int>(clients_.size()) >= serve_.maxConnections) {
        logLine(QStringLiteral("line %1: shed %2: %3 Modbus TCP connections already")
                    .arg(line_.name, rights.who)
                    .arg(serve_.maxConnections));
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->rights = std::move(rights);
    client->heard = Clock::now();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Reached when the peer closes; drop() cuts this signal before it aborts. The socket is
    // emitting at this moment, hence deleteLater() and not delete.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        const auto it = clients_.find(socket);
        if (it == clients_.end())
            return;
        clients_.erase(it);
        socket->deleteLater();
    });
    // Must come before the direct call below, as onReadyRead() ignores a socket that isn't in the
    // map.
    clients_.emplace(socket, std::move(client));
    // Bytes that came with the handshake are not announced again.
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket);
}

void LineGateway::onReadyRead(QTcpSocket* socket) {
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    Client& client = *it->second;
    client.heard = Clock::now();
    const std::vector<line::Adu> adus = client.stream.push(socket->readAll());
    for (const line::Adu& adu : adus) {
        // Counted up here and down in answer(). With a limit of 4, a fifth request while four are
        // unanswered closes the connection; one answered within handle() is off the count before
        // the next.
        if (++client.inFlight > serve_.maxInFlight) {
            drop(socket, QStringLiteral("more than %1 requests in flight").arg(serve_.maxInFlight));
            return;
        }
        // The reply may come after the socket is gone. The socket is a child of this gateway, so
        // the guard also tells whether the gateway may still be touched.
        const QPointer<QTcpSocket> guard(socket);
        handler_.handle(
            adu, client.rights,
            [this, guard, transaction = adu.transaction, unit = adu.unit](const QByteArray& pdu) {
                if (guard)
                    answer(guard, transaction, unit, pdu);
            });
        // A reply sent within handle() may have found the connection closed and erased the client,
        // which leaves the reference dangling.
        if (clients_.find(socket) == clients_.end())
            return;
    }
    // Looked at last, so the requests complete before the bad header are still handled.
    if (client.stream.broken())
        drop(socket, QStringLiteral("a malformed MBAP header"));
}

void LineGateway::answer(QTcpSocket* socket, quint16 transaction, quint8 unit,
                         const QByteArray& pdu) {
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    // The transaction id goes back with the reply, so replies may leave in another order than
    // their requests came.
    --it->second->inFlight;
    socket->write(line::encodeAdu({transaction, unit, pdu}));
    // Sent now, not at the event loop's next turn: one wake-up a request, not two.
    socket->flush();
}

void LineGateway::sweepIdle() {
    const auto since = Clock::now() - serve_.idleTimeout;
    // Collected first, because drop() erases from the map this loop walks. Only received bytes
    // renew heard, so a client waiting for a slow reply counts as silent.
    std::vector<QTcpSocket*> idle;
    for (const auto& [socket, client] : clients_)
        if (client->heard < since)
            idle.push_back(socket);
    for (QTcpSocket* socket : idle)
        drop(socket, QStringLiteral("idle for %1 s").arg(serve_.idleTimeout.count() / 1000));
}

void LineGateway::drop(QTcpSocket* socket, const QString& why) {
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    logLine(QStringLiteral("line %1: closed the connection of %2: %3")
                .arg(line_.name, it->second->rights.who, why));
    // The log line above needs the entry, so it goes first. The signals are then cut before
    // abort(), which would emit disconnected into the handler set in adopt(). References to the
    // client are dead from here on, and callers must not use them after drop().
    clients_.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace tlx::monitor::gateway
