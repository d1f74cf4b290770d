/*
 * Takes TCP connections through the TLS handshake and emits secured for those that complete it.
 * Sockets still shaking hands are listed in handshakes_, and leaving that list settles a socket's
 * fate once: success, refusal or disconnection, whichever comes first. The configuration must be
 * set before a connection can be taken.
 */
#include "monitor/gateway/tls_listener.h"

#include "monitor/gateway/client_rights.h"
#include "monitor/service_log.h"

#include <QTimer>

namespace tlx::monitor::gateway {

TlsListener::TlsListener(QString lineName, int maxHandshakes, QObject* parent)
    : QTcpServer(parent), lineName_(std::move(lineName)), maxHandshakes_(maxHandshakes) {}

void TlsListener::refuse(QSslSocket* socket, const QString& peer, const QString& why) {
    // A time-out, a certificate error and a socket error can all arrive for one socket. The first
    // removes it from the list; the rest, and the disconnected that abort() may emit, find nothing
    // to do.
    if (!handshakes_.removeOne(socket))
        return;
    if (socket->error() != QAbstractSocket::RemoteHostClosedError)
        logLine(QStringLiteral("line %1: refused %2 at the TLS handshake: %3")
                    .arg(lineName_, peer, why));
    socket->abort();
    socket->deleteLater();
}

void TlsListener::incomingConnection(qintptr handle) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // Taken while connected, since a closed socket no longer tells its peer's address.
    const QString peer = clientName(*socket);
    if (!configuration_ || handshakes_.size() >= maxHandshakes_) {
        logLine(
            QStringLiteral("line %1: shed %2: %3")
                .arg(lineName_, peer,
                     configuration_
                         ? QStringLiteral("%1 TLS handshakes at once already").arg(maxHandshakes_)
                         : QStringLiteral("no TLS certificate to serve")));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The socket gets its configuration here, so a later change reaches new connections and not
    // this one.
    socket->setSslConfiguration(*configuration_);
    handshakes_.append(socket);
    // A child of the socket, so it goes with it and can't fire for a deleted one.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, socket, peer] {
        refuse(socket, peer, QStringLiteral("no handshake within %1 s").arg(HandshakeTime.count()));
    });
    deadline->start(HandshakeTime);
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline] {
        // The timer and this object's connections go before the signal, so the receiver has the
        // socket to itself and a later error or close isn't taken for a failed handshake.
        delete deadline;
        handshakes_.removeOne(socket);
        disconnect(socket, nullptr, this, nullptr);
        emit secured(socket);
    });
    // A certificate the clients' CA did not sign, or none that verifies: said with its reasons.
    connect(socket, &QSslSocket::sslErrors, this,
            [this, socket, peer](const QList<QSslError>& errors) {
                QStringList why;
                for (const QSslError& error : errors)
                    why << error.errorString();
                refuse(socket, peer, why.join(QStringLiteral("; ")));
            });
    // No certificate at all, an old version, or no TLS.
    connect(socket, &QSslSocket::errorOccurred, this,
            [this, socket, peer] { refuse(socket, peer, socket->errorString()); });
    // For a peer that leaves in mid-handshake; after a refusal the list no longer has the socket.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        if (handshakes_.removeOne(socket))
            socket->deleteLater();
    });
    // Started last, when the deadline and the handlers for success and failure are in place.
    socket->startServerEncryption();
}

} // namespace tlx::monitor::gateway
