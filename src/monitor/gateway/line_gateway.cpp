#include "monitor/gateway/line_gateway.h"

#include "monitor/service_log.h"

#include <algorithm>
#include <vector>

namespace tlx::monitor::gateway {
namespace {

QString peerName(const QTcpSocket& socket) {
    const QHostAddress address = socket.peerAddress();
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    const QHostAddress shown = mapped ? v4 : address;
    const QString host = shown.protocol() == QHostAddress::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(shown.toString())
                             : shown.toString();
    return QStringLiteral("%1:%2").arg(host).arg(socket.peerPort());
}

} // namespace

LineGateway::LineGateway(const LineConfig& line, const StationBoard& board, LineAccess access,
                         QObject* parent)
    : QObject(parent), line_(line), serve_(line.serve.value_or(ServeConfig{})),
      handler_(line, board, std::move(access)) {
    connect(&server_, &QTcpServer::newConnection, this, &LineGateway::onNewConnection);
    // An idle connection is closed within a quarter of the time-out after it.
    idleSweep_.setInterval(std::max(serve_.idleTimeout / 4, std::chrono::milliseconds(250)));
    connect(&idleSweep_, &QTimer::timeout, this, &LineGateway::sweepIdle);
    idleSweep_.start();
}

LineGateway::~LineGateway() {
    for (auto& [socket, client] : clients_)
        if (client->socket)
            client->socket->disconnect(this);
}

QString LineGateway::listen() {
    if (!server_.listen(QHostAddress(serve_.address), serve_.port))
        return QStringLiteral("line %1: cannot listen on %2:%3 for Modbus TCP: %4")
            .arg(line_.name, serve_.address)
            .arg(serve_.port)
            .arg(server_.errorString());
    logLine(QStringLiteral("line %1: Modbus TCP on %2:%3, %4")
                .arg(line_.name, serve_.address)
                .arg(server_.serverPort())
                .arg(serve_.writers.isEmpty() ? QStringLiteral("read-only")
                                              : QStringLiteral("writes from serve.writers")));
    return {};
}

void LineGateway::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        const QString name = peerName(*socket);
        if (static_cast<int>(clients_.size()) >= serve_.maxConnections) {
            logLine(QStringLiteral("line %1: shed %2: %3 Modbus TCP connections already")
                        .arg(line_.name, name)
                        .arg(serve_.maxConnections));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->peer = socket->peerAddress();
        client->name = name;
        client->heard = Clock::now();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto it = clients_.find(socket);
            if (it == clients_.end())
                return;
            clients_.erase(it);
            socket->deleteLater();
        });
        clients_.emplace(socket, std::move(client));
    }
}

void LineGateway::onReadyRead(QTcpSocket* socket) {
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    Client& client = *it->second;
    client.heard = Clock::now();
    const std::vector<line::Adu> adus = client.stream.push(socket->readAll());
    for (const line::Adu& adu : adus) {
        if (++client.inFlight > serve_.maxInFlight) {
            drop(socket, QStringLiteral("more than %1 requests in flight").arg(serve_.maxInFlight));
            return;
        }
        const QPointer<QTcpSocket> guard(socket);
        handler_.handle(
            adu, client.peer, client.name,
            [this, guard, transaction = adu.transaction, unit = adu.unit](const QByteArray& pdu) {
                if (guard)
                    answer(guard, transaction, unit, pdu);
            });
        if (clients_.find(socket) == clients_.end())
            return;
    }
    if (client.stream.broken())
        drop(socket, QStringLiteral("a malformed MBAP header"));
}

void LineGateway::answer(QTcpSocket* socket, quint16 transaction, quint8 unit,
                         const QByteArray& pdu) {
    const auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    --it->second->inFlight;
    socket->write(line::encodeAdu({transaction, unit, pdu}));
    // Sent now, not at the event loop's next turn: one wake-up a request, not two.
    socket->flush();
}

void LineGateway::sweepIdle() {
    const auto since = Clock::now() - serve_.idleTimeout;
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
                .arg(line_.name, it->second->name, why));
    clients_.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace tlx::monitor::gateway
