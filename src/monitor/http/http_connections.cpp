#include "monitor/http/http_connections.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace tlx::monitor::http {

namespace {

constexpr qsizetype MaxHead = 64 * 1024;

// The value of a header in a request head, lower case; empty when it is not there.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == name)
            return lines[i].mid(colon + 1).trimmed().toLower();
    }
    return {};
}

} // namespace

// One connection's state, a child of its socket: the head of the request being read, whether
// the connection ends after the answer, and its one timer (idle or request).
class HttpConnections::Connection : public QObject {
public:
    Connection(QTcpSocket* socket, const HttpLimits& limits) : QObject(socket), socket_(socket) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
        idle_ = limits.idle;
        request_ = limits.request;
        // Before QHttpServer's own slot: the bytes are still there to be looked at.
        connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::written);
        becomeIdle();
    }

    bool isIdle() const { return waiting_; }
    QTcpSocket* socket() const { return socket_; }

private:
    void read() {
        const QByteArray bytes = socket_->peek(socket_->bytesAvailable());
        for (qsizetype i = 0; i < bytes.size();) {
            if (bodyLeft_ > 0) {
                const qsizetype take = std::min<qsizetype>(bodyLeft_, bytes.size() - i);
                bodyLeft_ -= take;
                i += take;
                if (bodyLeft_ == 0)
                    timer_.stop(); // the request is whole: the answer is QHttpServer's now
                continue;
            }
            if (waiting_) {
                waiting_ = false;
                timer_.start(request_);
            }
            head_.append(bytes[i++]);
            if (head_.endsWith("\r\n\r\n") || head_.endsWith("\n\n"))
                headComplete();
            else if (head_.size() > MaxHead)
                socket_->abort();
        }
    }

    void headComplete() {
        const QList<QByteArray> lines = head_.split('\n');
        const bool oldVersion = lines.first().trimmed().endsWith("HTTP/1.0");
        const QList<QByteArray> tokens = headerValue(lines, "connection").split(',');
        const bool asked = std::any_of(tokens.begin(), tokens.end(),
                                       [](const QByteArray& t) { return t.trimmed() == "close"; });
        closeAfterAnswer_ = closeAfterAnswer_ || oldVersion || asked;
        bodyLeft_ = std::max(0LL, headerValue(lines, "content-length").toLongLong());
        head_.clear();
        if (bodyLeft_ == 0)
            timer_.stop(); // the request is whole: the answer is QHttpServer's now
    }

    // Everything answered so far is on its way: end the connection, or wait for the next one.
    void written() {
        if (socket_->bytesToWrite() > 0 || !head_.isEmpty() || bodyLeft_ > 0)
            return;
        if (closeAfterAnswer_)
            socket_->disconnectFromHost();
        else
            becomeIdle();
    }

    void becomeIdle() {
        waiting_ = true;
        timer_.start(idle_);
    }

    QTcpSocket* socket_;
    QTimer timer_;
    std::chrono::milliseconds idle_;
    std::chrono::milliseconds request_;
    QByteArray head_;
    qint64 bodyLeft_ = 0;
    bool closeAfterAnswer_ = false;
    bool waiting_ = true; // between requests
};

HttpConnections::HttpConnections(const HttpLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {}

// Room for one more connection: the oldest idle one closed when there are too many. False when
// every one is in the middle of a request.
bool HttpConnections::makeRoom() {
    if (openConnections() < limits_.connections)
        return true;
    const auto oldestIdle = std::find_if(connections_.begin(), connections_.end(),
                                         [](const Connection* c) { return c->isIdle(); });
    if (oldestIdle == connections_.end())
        return false;
    (*oldestIdle)->socket()->abort();
    return true;
}

void HttpConnections::incomingConnection(qintptr descriptor) {
    if (!makeRoom()) {
        // Every one is busy: this one waits for nothing.
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        refused.abort();
        return;
    }
    if (tls_) {
        acceptTls(descriptor);
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    handOn(socket);
}

void HttpConnections::acceptTls(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(*tls_);
    handshakes_.append(socket);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, &QSslSocket::abort);
    deadline->start(limits_.request);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { firstBytes(socket); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline] {
        delete deadline;
        handshakes_.removeOne(socket);
        disconnect(socket, nullptr, this, nullptr);
        handOn(socket);
    });
    // A failed handshake (no client certificate, an old version, not TLS) ends the connection.
    connect(socket, &QSslSocket::errorOccurred, this, [socket] { socket->abort(); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        if (handshakes_.removeOne(socket))
            socket->deleteLater();
    });
}

// The client's first bytes, before any is taken: a TLS handshake, or a plain request.
void HttpConnections::firstBytes(QSslSocket* socket) {
    if (socket->mode() != QSslSocket::UnencryptedMode)
        return;
    char first = 0;
    if (socket->peek(&first, 1) != 1)
        return;
    if (first == 0x16) { // a TLS record of the handshake
        socket->startServerEncryption();
        return;
    }
    static const QByteArray plain = "HTTP/1.1 400 Bad Request\r\n"
                                    "Content-Type: text/plain; charset=utf-8\r\n"
                                    "Connection: close\r\n"
                                    "Content-Length: 48\r\n\r\n"
                                    "Client sent an HTTP request to an HTTPS server.\n";
    socket->write(plain);
    socket->disconnectFromHost();
}

void HttpConnections::handOn(QTcpSocket* socket) {
    auto* connection = new Connection(socket, limits_);
    connections_.append(connection);
    connect(socket, &QTcpSocket::disconnected, this, [this, connection] { dropped(connection); });
    addPendingConnection(socket);
}

void HttpConnections::dropped(Connection* connection) {
    connections_.removeOne(connection);
}

} // namespace tlx::monitor::http
