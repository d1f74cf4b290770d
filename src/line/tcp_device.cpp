#include "line/tcp_device.h"

#include "line/tls_client.h"
#include "platform/port_descriptor.h"

#include <utility>

namespace tlx::line {
namespace {

// How long a TLS 1.3 connection waits for the server's word on our certificate.
constexpr std::chrono::seconds TicketWait{1};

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

TcpDevice::TcpDevice(const Endpoint& endpoint, const LineSettings& settings, QObject* parent)
    : Device(parent), host_(endpoint.host), port_(endpoint.port), tls_(endpoint.tls),
      timing_(networkTiming(settings.baud)), connectTimeout_(settings.connectTimeout) {
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (secure_ && secure_->isEncrypted()) {
            // A TLS 1.3 server that sends no session ticket: taken; a refusal would come with
            // the first reply.
            onConnected();
            return;
        }
        // A TLS handshake that never ends has a connection made: its abort would say
        // disconnected(), as of a drop, and no open would fail.
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();
        }
        onSocketError(QAbstractSocket::SocketTimeoutError);
    });
}

TcpDevice::~TcpDevice() {
    if (socket_)
        socket_->disconnect(this);
}

std::unique_ptr<QTcpSocket> TcpDevice::makeSocket() {
    if (!tls_) {
        auto socket = std::make_unique<QTcpSocket>();
        connect(socket.get(), &QTcpSocket::connected, this, &TcpDevice::onConnected);
        return socket;
    }
    // The files as they are now: a certificate renewed is taken at the next connection.
    QString why;
    const std::optional<QSslConfiguration> configuration = clientTlsConfiguration(*tls_, &why);
    if (!configuration) {
        setFailure(LineFailure::TlsSetup, why);
        return {};
    }
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(*configuration);
    connect(socket.get(), &QSslSocket::encrypted, this, &TcpDevice::onEncrypted);
    connect(socket.get(), &QSslSocket::sslErrors, this, &TcpDevice::onSslErrors);
    connect(socket.get(), &QSslSocket::newSessionTicketReceived, this, [this] {
        if (!secure_->isEncrypted())
            return;
        // Not from inside the TLS socket's reading: a request written there breaks its stream.
        QMetaObject::invokeMethod(
            this,
            [this, socket = secure_] {
                if (secure_ == socket)
                    onConnected();
            },
            Qt::QueuedConnection);
    });
    return socket;
}

bool TcpDevice::open() {
    close();
    socket_ = makeSocket();
    if (!socket_)
        return false;
    secure_ = qobject_cast<QSslSocket*>(socket_.get());
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TcpDevice::onSocketError);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &TcpDevice::onDisconnected);
    connect(socket_.get(), &QTcpSocket::readyRead, this, [this] {
        readable_ = true;
        arrived();
    });
    readable_ = false;
    heard_ = false;
    opened_ = false;
    broken_ = false;
    verification_.clear();
    connectTimer_.start(connectTimeout_);
    if (secure_) {
        // The host as given is the name the server's certificate must carry. Buffered: the TLS
        // socket reads whole records.
        secure_->connectToHostEncrypted(host_, port_);
        return state() != State::Closed;
    }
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
    secure_ = nullptr;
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
        return opened_ ? State::Open : State::Connecting;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return State::Connecting;
    default:
        return State::Closed;
    }
}

void TcpDevice::onEncrypted() {
    if (secure_->sessionProtocol() != QSsl::TlsV1_3) {
        onConnected();
        return;
    }
    // Under TLS 1.3 the server judges our certificate after the handshake: its first session
    // ticket says it took it, an alert that it did not. Both come a round trip later.
    connectTimer_.start(TicketWait);
}

void TcpDevice::onConnected() {
    if (std::exchange(opened_, true))
        return; // the second session ticket
    connectTimer_.stop();
    // Requests are single small frames: each goes out at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit opened();
}

void TcpDevice::onSslErrors(const QList<QSslError>& errors) {
    // Never ignored: the handshake fails next, and this says why.
    verification_ = verificationDetail(secure_->peerCertificate(), errors);
}

LineFailure TcpDevice::handshakeFailure(QAbstractSocket::SocketError error, QString* detail) const {
    if (!verification_.isEmpty()) {
        *detail = verification_;
        return LineFailure::ServerCertificate;
    }
    if (error == QAbstractSocket::SslInvalidUserDataError)
        return LineFailure::TlsSetup; // our key or certificate, refused by the TLS library
    if (error != QAbstractSocket::SslHandshakeFailedError &&
        error != QAbstractSocket::SslInternalError &&
        error != QAbstractSocket::RemoteHostClosedError)
        return LineFailure::Other;
    const QString why = error == QAbstractSocket::RemoteHostClosedError
                            ? QStringLiteral("the server closed the connection without an alert, "
                                             "as one that speaks no TLS does too")
                            : *detail;
    *detail = QStringLiteral("\"%1\" (%2): %3")
                  .arg(secure_->sslConfiguration().localCertificate().subjectDisplayName(),
                       tls_->certificate, why);
    return LineFailure::TlsRefused;
}

void TcpDevice::onSocketError(QAbstractSocket::SocketError error) {
    if (!socket_)
        return;
    const bool connecting =
        connectTimer_.isActive() || error == QAbstractSocket::SocketTimeoutError;
    if (!connecting) {
        // A drop of a made connection ends in disconnected(), but a TLS server's close_notify
        // leaves the socket connected until a write fails. Its refusal before any reply is no
        // drop: no connection made again would be taken.
        if (secure_ && error == QAbstractSocket::RemoteHostClosedError) {
            broke();
            return;
        }
        QString detail = socket_->errorString();
        if (secure_ && !heard_ && handshakeFailure(error, &detail) == LineFailure::TlsRefused) {
            setFailure(LineFailure::TlsRefused, detail);
            emit refused();
        }
        return;
    }
    connectTimer_.stop();
    QString detail = error == QAbstractSocket::SocketTimeoutError
                         ? QStringLiteral("no connection within %1 ms").arg(connectTimeout_.count())
                         : socket_->errorString();
    LineFailure failure = socketFailure(error);
    if (secure_ && failure == LineFailure::Other)
        failure = handshakeFailure(error, &detail);
    socket_->disconnect(this);
    socket_->abort();
    setFailure(failure, detail);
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
    // arms and disarms a write notifier, waking the event loop twice per request. TLS bytes go
    // through the TLS socket.
    if (!secure_ && socket_->bytesToWrite() == 0) {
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
    heard_ = heard_ || !bytes.isEmpty();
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
