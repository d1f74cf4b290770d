#pragma once

#include "line/device.h"
#include "line/endpoint.h"

#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>

namespace tlx::line {

// A TCP connection to a serial device server or a Modbus TCP gateway, made within the settings'
// connect time-out; each open() makes a new one. Written straight to the socket when nothing
// waits in its own buffer, read unbuffered: one system call a reply. With the endpoint's TLS
// files (mbaps://) the connection is a TLS one, its handshake within the same time-out, the
// server's certificate verified against the CA file and for the host as given; its bytes go
// through the TLS socket.
class TcpDevice final : public Device {
    Q_OBJECT
public:
    TcpDevice(const Endpoint& endpoint, const LineSettings& settings, QObject* parent = nullptr);
    ~TcpDevice() override;

    bool open() override;
    void close() override;
    State state() const override;
    bool write(const QByteArray& bytes) override;
    QByteArray takeArrived() override;
    void setBaud(int baud) override { timing_ = networkTiming(baud); }
    WireTiming timing() const override { return timing_; }
    QString errorString() const override;

private:
    std::unique_ptr<QTcpSocket> makeSocket();
    void onEncrypted();
    void onConnected();
    void onSslErrors(const QList<QSslError>& errors);
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void broke();
    // Why a TLS handshake failed, the server's or ours; Other when the TCP connection did.
    LineFailure handshakeFailure(QAbstractSocket::SocketError error, QString* detail) const;

    QString host_;
    quint16 port_;
    std::optional<TlsFiles> tls_;
    WireTiming timing_; // at the baud rate of the server's serial side
    std::chrono::milliseconds connectTimeout_;
    std::unique_ptr<QTcpSocket> socket_;
    QSslSocket* secure_ = nullptr; // socket_, when it is a TLS one
    QString verification_;         // why the server's certificate failed, in this handshake
    bool readable_ = false;        // the socket said bytes are there and they were not read yet
    bool heard_ = false;           // bytes came on this connection
    bool opened_ = false;          // opened() was emitted for this connection
    bool broken_ = false;          // the line was told the connection is gone
    QTimer connectTimer_;
};

} // namespace tlx::line
