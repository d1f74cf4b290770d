#include "line/tcp_device.h"

#include "platform/port_descriptor.h"

#include <utility>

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
    : Device(parent), host_(std::move(host)), port_(port), baud_(settings.baud),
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
    connect(socket_.get(), &QTcpSocket::readyRead, this, [this] {
        readable_ = true;
        emit arrived();
    });
    readable_ = false;
    broken_ = false;
    connectTimer_.start(connectTimeout_);
    // Unbuffered: a reply is read once, when the socket says it is there, with one system call
    // (the buffered socket asks the size first).
    socket_->connectToHost(host_, port_, QIODevice::ReadWrite | QIODevice::Unbuffered);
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
    // Gone, but the line has not heard of it yet: it does in a moment, as of a buffered
    // socket's drop.
    if (broken_)
        return State::Open;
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
    if (!std::exchange(broken_, true))
        emit closed();
}

bool TcpDevice::write(const QByteArray& bytes) {
    if (broken_)
        return true; // the line hears of the drop next and sends the request again
    qsizetype done = 0;
    // Straight to the connection when nothing waits in the socket's own buffer: its write path
    // arms and disarms a write notifier, waking the event loop twice per request.
    if (socket_->bytesToWrite() == 0) {
        const std::optional<qsizetype> sent =
            platform::sendAtOnce(socket_->socketDescriptor(), bytes);
        if (!sent) {
            broke();
            return true;
        }
        done = *sent;
    }
    if (done == bytes.size())
        return true;
    if (socket_->write(bytes.mid(done)) < 0) {
        broke();
        return true;
    }
    // Onto the network now rather than at the event loop's next pass.
    socket_->flush();
    return true;
}

QByteArray TcpDevice::takeArrived() {
    if (!socket_ || !readable_)
        return {};
    readable_ = false;
    QByteArray bytes;
    for (;;) {
        char chunk[4096];
        const qint64 got = socket_->read(chunk, sizeof chunk);
        if (got < 0) {
            broke();
            break;
        }
        bytes.append(chunk, got);
        if (got < qint64(sizeof chunk))
            break;
    }
    return bytes;
}

void TcpDevice::broke() {
    // An unbuffered socket tells of a connection that is gone only in the read or write that
    // found it. The line hears of it once that call is over, as of a buffered socket's drop: a
    // request written into it is sent again on a new connection.
    if (std::exchange(broken_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, socket = socket_.get()] {
            if (socket_.get() == socket)
                emit closed();
        },
        Qt::QueuedConnection);
}

QString TcpDevice::errorString() const {
    return socket_ ? socket_->errorString() : QString();
}

} // namespace tlx::line
