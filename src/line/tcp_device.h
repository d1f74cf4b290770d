#pragma once

#include "line/device.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tlx::line {

// A TCP connection to a serial device server or a Modbus TCP gateway, made within the settings'
// connect time-out; each open() makes a new one. Written straight to the socket when nothing
// waits in its own buffer, read unbuffered: one system call a reply.
class TcpDevice final : public Device {
    Q_OBJECT
public:
    TcpDevice(QString host, quint16 port, const LineSettings& settings, QObject* parent = nullptr);
    ~TcpDevice() override;

    bool open() override;
    void close() override;
    State state() const override;
    bool write(const QByteArray& bytes) override;
    QByteArray takeArrived() override;
    void setBaud(int baud) override { baud_ = baud; }
    WireTiming timing() const override { return networkTiming(baud_); }
    QString errorString() const override;

private:
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void broke();

    QString host_;
    quint16 port_;
    int baud_; // the server's serial side's
    std::chrono::milliseconds connectTimeout_;
    std::unique_ptr<QTcpSocket> socket_;
    bool readable_ = false; // the socket said bytes are there and they were not read yet
    bool broken_ = false;   // the line was told the connection is gone
    QTimer connectTimer_;
};

} // namespace tlx::line
