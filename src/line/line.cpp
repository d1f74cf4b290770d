#include "line/line.h"

#include "platform/port_descriptor.h"
#include "platform/port_inventory.h"

#include <QEventLoop>
#include <QMetaObject>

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

Line::Line(Endpoint endpoint, LineSettings settings, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), settings_(settings),
      framing_(framingFor(endpoint_.transport)) {
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (socket_)
            socket_->abort();
        onSocketError(QAbstractSocket::SocketTimeoutError);
    });
}

Line::~Line() {
    // Errors raised while the device closes belong to nobody.
    if (serial_)
        serial_->disconnect(this);
    if (socket_)
        socket_->disconnect(this);
}

bool Line::open() {
    if (state() != State::Closed)
        return true;
    failure_ = LineFailure::None;
    failureDetail_.clear();
    received_.clear();
    if (!networked())
        return openSerial();
    reconnecting_ = false;
    connectSocket();
    return state() != State::Closed;
}

bool Line::openAndWait() {
    if (!open())
        return false;
    if (state() == State::Connecting) {
        QEventLoop loop;
        connect(this, &Line::opened, &loop, &QEventLoop::quit);
        connect(this, &Line::openFailed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return state() == State::Open;
}

bool Line::openSerial() {
    if (!serial_) {
        serial_ = std::make_unique<platform::SerialPort>();
        connect(serial_.get(), &platform::SerialPort::readyRead, this, &Line::onReadyRead);
        connect(serial_.get(), &platform::SerialPort::errorOccurred, this, &Line::onSerialError);
    }
    platform::SerialPort& port = *serial_;
    port.setPortName(endpoint_.device);
    port.setBaudRate(settings_.baud);
    platform::setEightNoneOne(port);
    const QSignalBlocker quiet(port);
    if (port.open(QIODevice::ReadWrite)) {
        // QSerialPort locks the name it was given; a link and the device it points to are two
        // names of one line. A lock on the open device itself holds whatever the name.
        if (!settings_.exclusive || platform::holdExclusively(port.handle()))
            return true;
        port.close();
        failure_ = LineFailure::Busy;
        failureDetail_.clear();
        return false;
    }
    switch (port.error()) {
    case platform::SerialPort::DeviceNotFoundError:
        failure_ = LineFailure::Missing;
        break;
    case platform::SerialPort::PermissionError:
        failure_ = platform::accessDenied(endpoint_.device) ? LineFailure::NoPermission
                                                            : LineFailure::Busy;
        break;
    default:
        failure_ =
            platform::deviceExists(endpoint_.device) ? LineFailure::Other : LineFailure::Missing;
        break;
    }
    failureDetail_ = port.errorString();
    port.clearError();
    return false;
}

void Line::discardSocket() {
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    // Perhaps from inside one of its own signals: deleted once that returns.
    socket_.release()->deleteLater();
}

void Line::connectSocket() {
    discardSocket();
    socket_ = std::make_unique<QTcpSocket>();
    connect(socket_.get(), &QTcpSocket::connected, this, &Line::onConnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &Line::onSocketError);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &Line::onDisconnected);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &Line::onReadyRead);
    framing_->reset();
    idleClosed_ = false;
    connectTimer_.start(settings_.connectTimeout);
    socket_->connectToHost(endpoint_.host, endpoint_.port);
}

void Line::onConnected() {
    connectTimer_.stop();
    // Requests are single small frames: each goes out at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!reconnecting_) {
        emit opened();
        return;
    }
    reconnecting_ = false;
    const QByteArray frame = std::exchange(pendingFrame_, {});
    if (!frame.isEmpty() && !sendFrame(frame))
        fail(LineFailure::Dropped, socket_->errorString());
}

void Line::onSocketError(QAbstractSocket::SocketError error) {
    if (!socket_)
        return;
    const bool connecting =
        connectTimer_.isActive() || error == QAbstractSocket::SocketTimeoutError;
    if (!connecting)
        return; // a drop of a made connection ends in disconnected()
    connectTimer_.stop();
    const QString detail =
        error == QAbstractSocket::SocketTimeoutError
            ? QStringLiteral("no connection within %1 ms").arg(settings_.connectTimeout.count())
            : socket_->errorString();
    socket_->disconnect(this);
    socket_->abort();
    failure_ = socketFailure(error);
    failureDetail_ = detail;
    if (reconnecting_) {
        reconnecting_ = false;
        pendingFrame_.clear();
        awaiting_ = false;
        emit lost();
        return;
    }
    emit openFailed();
}

void Line::onDisconnected() {
    if (connectTimer_.isActive())
        return; // refused or unreachable: errorOccurred tells which
    dropConnection();
}

void Line::dropConnection() {
    const QString detail = socket_ ? socket_->errorString() : QString();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    if (!awaiting_) {
        // Between two exchanges: made again at the next request.
        idleClosed_ = true;
        return;
    }
    if (!answered_ && !resent_) {
        // Closed before the request reached the server, as an idle connection is.
        resent_ = true;
        reconnectWith(lastFrame_);
        return;
    }
    fail(LineFailure::Dropped, detail);
}

void Line::reconnectWith(const QByteArray& frame) {
    pendingFrame_ = frame;
    awaiting_ = true;
    reconnecting_ = true;
    connectSocket();
}

void Line::fail(LineFailure failure, const QString& detail) {
    failure_ = failure;
    failureDetail_ = detail;
    awaiting_ = false;
    idleClosed_ = false;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    if (serial_ && serial_->isOpen()) {
        const QSignalBlocker quiet(*serial_);
        serial_->close();
    }
    emit lost();
}

void Line::onSerialError(platform::SerialPort::SerialPortError error) {
    using Port = platform::SerialPort;
    if (error == Port::NoError || error == Port::TimeoutError || !serial_->isOpen())
        return;
    if (error == Port::ReadError && platform::lineStillThere(serial_->handle())) {
        // A read that found the bytes already dropped; the line itself is fine.
        serial_->clearError();
        return;
    }
    if (error == Port::ReadError || error == Port::ResourceError) {
        // A vanished device repeats its error forever while the port stays open: close at once.
        fail(LineFailure::Dropped, serial_->errorString());
        return;
    }
    emit lineError();
}

void Line::close() {
    connectTimer_.stop();
    reconnecting_ = false;
    idleClosed_ = false;
    awaiting_ = false;
    pendingFrame_.clear();
    received_.clear();
    discardSocket();
    if (serial_ && serial_->isOpen()) {
        const QSignalBlocker quiet(*serial_);
        serial_->close();
    }
}

Line::State Line::state() const {
    if (!networked())
        return serial_ && serial_->isOpen() ? State::Open : State::Closed;
    if (idleClosed_)
        return State::Open;
    if (!socket_)
        return State::Closed;
    switch (socket_->state()) {
    case QAbstractSocket::ConnectedState:
        return reconnecting_ ? State::Connecting : State::Open;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return reconnecting_ ? State::Open : State::Connecting;
    default:
        return State::Closed;
    }
}

bool Line::isOpen() const {
    return state() == State::Open;
}

bool Line::write(const QByteArray& rtuFrame) {
    if (state() != State::Open || (networked() && reconnecting_))
        return false;
    lastFrame_ = rtuFrame;
    answered_ = false;
    resent_ = false;
    if (networked() && idleClosed_) {
        reconnectWith(rtuFrame);
        return true;
    }
    return sendFrame(rtuFrame);
}

bool Line::sendFrame(const QByteArray& rtuFrame) {
    const QByteArray bytes = framing_->wrap(rtuFrame);
    if (bytes.isEmpty())
        return false;
    awaiting_ = true;
    if (trace_)
        trace_(Direction::Sent, bytes);
    return writeRaw(bytes);
}

bool Line::writeRaw(const QByteArray& bytes) {
    if (socket_) {
        qsizetype done = 0;
        // Straight to the connection when nothing waits in the socket's own buffer: its write
        // path arms and disarms a write notifier, waking the event loop twice per request. A
        // failed send leaves the bytes to that path, which reports the drop as it always does.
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
    qsizetype done = 0;
    // Straight to the driver when nothing waits in the port's own buffer: its write path would
    // send on the event loop's next pass and wake the loop twice more for each request.
    if (serial_->bytesToWrite() == 0) {
        const std::optional<qsizetype> written = platform::writeAtOnce(serial_->handle(), bytes);
        if (!written)
            return false;
        if (*written == bytes.size())
            return true;
        done = *written;
    }
    return serial_->write(bytes.mid(done)) == bytes.size() - done;
}

void Line::onReadyRead() {
    const qsizetype before = received_.size();
    pull();
    if (received_.size() > before)
        emit readyRead();
}

void Line::pull() {
    QIODevice* device = socket_ ? static_cast<QIODevice*>(socket_.get()) : serial_.get();
    if (!device || !device->isOpen() || device->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = device->readAll();
    if (trace_)
        trace_(Direction::Received, bytes);
    answered_ = true;
    received_ += framing_->unwrap(bytes);
    if (framing_->outOfStep())
        // Nothing more can be read from this connection; not from inside the caller's read.
        QMetaObject::invokeMethod(this, &Line::dropConnection, Qt::QueuedConnection);
}

QByteArray Line::readAll() {
    pull();
    return std::exchange(received_, {});
}

qsizetype Line::bytesAvailable() {
    pull();
    return received_.size();
}

void Line::dropInput() {
    // Through the framing, so that a Modbus TCP stream keeps its step.
    pull();
    received_.clear();
    // Flushing waits for the line discipline's worker: only when the driver holds bytes.
    if (serial_ && serial_->isOpen() && platform::bytesWaiting(serial_->handle()) != 0)
        serial_->clear(platform::SerialPort::Input);
}

void Line::dropOutput() {
    if (serial_ && serial_->isOpen())
        serial_->clear(platform::SerialPort::Output);
}

void Line::setBaud(int baud) {
    settings_.baud = baud;
    if (serial_)
        serial_->setBaudRate(baud);
}

} // namespace tlx::line
