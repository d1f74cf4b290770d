#include "monitor/http_connections.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace tlx::monitor {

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

void HttpConnections::incomingConnection(qintptr descriptor) {
    if (connections_.size() >= limits_.connections) {
        const auto oldestIdle = std::find_if(connections_.begin(), connections_.end(),
                                             [](const Connection* c) { return c->isIdle(); });
        if (oldestIdle == connections_.end()) {
            // Every one is busy: this one waits for nothing.
            QTcpSocket refused;
            refused.setSocketDescriptor(descriptor);
            refused.abort();
            return;
        }
        (*oldestIdle)->socket()->abort();
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto* connection = new Connection(socket, limits_);
    connections_.append(connection);
    connect(socket, &QTcpSocket::disconnected, this, [this, connection] { dropped(connection); });
    addPendingConnection(socket);
}

void HttpConnections::dropped(Connection* connection) {
    connections_.removeOne(connection);
}

} // namespace tlx::monitor
