#pragma once

#include <QList>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <chrono>
#include <optional>

namespace tlx::monitor::gateway {

// A listener of Modbus/TCP Security: every connection is TLS from its first byte, and is handed
// on once its handshake is done, the client's certificate verified against the clients' CA. A
// handshake that fails or takes too long ends that connection, and the log says why.
class TlsListener : public QTcpServer {
    Q_OBJECT
public:
    TlsListener(QString lineName, int maxHandshakes, QObject* parent = nullptr);

    // The settings new connections take; none: every connection is refused.
    void setConfiguration(const std::optional<QSslConfiguration>& configuration) {
        configuration_ = configuration;
    }

signals:
    void secured(QSslSocket* socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    // Ends a connection whose handshake failed, once, with why in the log.
    void refuse(QSslSocket* socket, const QString& peer, const QString& why);

    static constexpr std::chrono::seconds HandshakeTime{10};

    QString lineName_;
    int maxHandshakes_;
    std::optional<QSslConfiguration> configuration_;
    QList<QSslSocket*> handshakes_;
};

} // namespace tlx::monitor::gateway
