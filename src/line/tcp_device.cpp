#include "line/tcp_device.h"

#include "platform/port_descriptor.h"

namespace tlx::line {
namespace {

LineFailure socketFailure(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return LineFailure::UnknownHost;
    case QAbstractSocket::ConnectionRefusedError:
        return LineFailure::Refused;
    case QAbstractSocket::NetworkError:
        return LineFailure::Unreachable;
    case QAbstractSocket::SocketTimeoutError:
        return LineFailure::TimedOut;
    default:
        return LineFailure::Other;
    }
}

} // namespace

TcpDevice::TcpDevice(QString host, quint16 port, const LineSettings& settings, QObject* parent)
    : Device(parent), host_(std::move(host)), port_(port),
      connectTimeout_(settings.connectTimeout) {
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (socket_)
            socket_->abort();
        onSocketError(QAbstractSocket::SocketTimeoutError);
    });
}

TcpDevice::~TcpDevice() {
    if (socket_)
        socket_->disconnect(this);
}

bool TcpDevice::open() {
    close();
    socket_ = std::make_unique<QTcpSocket>();
    connect(socket_.get(), &QTcpSocket::connected, this, &TcpDevice::onConnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TcpDevice::onSocketError);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &TcpDevice::onDisconnected);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &Device::arrived);
    connectTimer_.start(connectTimeout_);
    socket_->connectToHost(host_, port_);
    return state() != State::Closed;
}

void TcpDevice::close() {
    connectTimer_.stop();
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    // Perhaps from inside one of its own signals: deleted once that returns.
    socket_.release()->deleteLater();
}

Device::State TcpDevice::state() const {
    if (!socket_)
        return State::Closed;
    switch (socket_->state()) {
    case QAbstractSocket::ConnectedState:
        return State::Open;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return State::Connecting;
    default:
        return State::Closed;
    }
}

void TcpDevice::onConnected() {
    connectTimer_.stop();
    // Requests are single small frames: each goes out at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit opened();
}

void TcpDevice::onSocketError(QAbstractSocket::SocketError error) {
    if (!socket_)
        return;
    const bool connecting =
        connectTimer_.isActive() || error == QAbstractSocket::SocketTimeoutError;
    if (!connecting)
        return; // a drop of a made connection ends in disconnected()
    connectTimer_.stop();
    const QString detail =
        error == QAbstractSocket::SocketTimeoutError
            ? QStringLiteral("no connection within %1 ms").arg(connectTimeout_.count())
            : socket_->errorString();
    socket_->disconnect(this);
    socket_->abort();
    setFailure(socketFailure(error), detail);
    emit openFailed();
}

void TcpDevice::onDisconnected() {
    if (connectTimer_.isActive())
        return; // refused or unreachable: errorOccurred tells which
    emit closed();
}

bool TcpDevice::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // Straight to the connection when nothing waits in the socket's own buffer: its write path
    // arms and disarms a write notifier, waking the event loop twice per request. A failed send
    // leaves the bytes to that path, which reports the drop as it always does.
    if (socket_->bytesToWrite() == 0)
        done = platform::sendAtOnce(socket_->socketDescriptor(), bytes).value_or(0);
    if (done == bytes.size())
        return true;
    if (socket_->write(bytes.mid(done)) != bytes.size() - done)
        return false;
    // Onto the network now rather than at the event loop's next pass.
    socket_->flush();
    return true;
}

QByteArray TcpDevice::takeArrived() {
    if (!socket_ || !socket_->isOpen() || socket_->bytesAvailable() <= 0)
        return {};
    return socket_->readAll();
}

QString TcpDevice::errorString() const {
    return socket_ ? socket_->errorString() : QString();
}

} // namespace tlx::line
