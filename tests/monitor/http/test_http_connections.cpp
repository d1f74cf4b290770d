#include "monitor/http/http_server.h"

#include <QHttpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using namespace tlx::monitor;
using http::HttpLimits;
using http::HttpServer;

namespace {

constexpr int Ceiling = 3000; // ms: generous, for a busy machine

// A raw client: the bytes it sends are exactly the test's.
struct Client {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    bool connectTo(quint16 port) {
        socket->connectToHost(QHostAddress::LocalHost, port);
        return socket->waitForConnected(Ceiling);
    }
    void send(const QByteArray& bytes) {
        socket->write(bytes);
        socket->flush();
    }
    // Waits, the server running, until `count` answers have come whole (each "hello" body).
    bool answers(int count) {
        return QTest::qWaitFor(
            [&] {
                received += socket->readAll();
                return received.count("\r\n\r\nhello") >= count;
            },
            Ceiling);
    }
    bool closedByServer() {
        return QTest::qWaitFor(
            [&] {
                received += socket->readAll();
                return socket->state() != QAbstractSocket::ConnectedState;
            },
            Ceiling);
    }
};

} // namespace

// The monitor's HTTP server ends connections as HTTP says, on a real socket: after the answer
// to HTTP/1.0 and "Connection: close", when idle or a request does not come whole in time, and
// the oldest idle one when too many are open. The limits are short here, the rules the same.
class TestHttpConnections : public QObject {
    Q_OBJECT
    std::unique_ptr<HttpServer> http_;
    quint16 port_ = 0;

    void start(std::chrono::milliseconds wait) {
        http_ = std::make_unique<HttpServer>(HttpLimits{wait, wait, 3});
        http_->server().route("/", [] { return QString("hello"); });
        HttpConfig config;
        config.port = 0;
        QCOMPARE(http_->listen(config), QString());
        port_ = http_->port();
    }

private slots:
    void init() { start(std::chrono::milliseconds(400)); }
    void cleanup() { http_.reset(); }

    void closesAfterTheAnswerWhenAsked_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("closes");
        QTest::newRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << true;
        QTest::newRow("Connection: close")
            << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << true;
        QTest::newRow("connection: Close among tokens")
            << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nconnection: TE, Close\r\n\r\n") << true;
        QTest::newRow("HTTP/1.1 keeps it")
            << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << false;
    }
    void closesAfterTheAnswerWhenAsked() {
        QFETCH(QByteArray, request);
        QFETCH(bool, closes);
        Client client;
        QVERIFY(client.connectTo(port_));
        client.send(request);
        QVERIFY(client.answers(1));
        if (closes) {
            QVERIFY(client.closedByServer());
            return;
        }
        // Kept: a second request on the same connection is answered too.
        client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(client.answers(2));
        QCOMPARE(client.socket->state(), QAbstractSocket::ConnectedState);
    }

    void idleAndIncompleteConnectionsAreClosed_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("never a request") << QByteArray();
        QTest::newRow("idle after an answer") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QTest::newRow("a request that stops halfway") << QByteArray("GET / HTTP/1.1\r\nHo");
        QTest::newRow("a body that stops halfway")
            << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
    }
    void idleAndIncompleteConnectionsAreClosed() {
        QFETCH(QByteArray, sent);
        Client client;
        QVERIFY(client.connectTo(port_));
        if (!sent.isEmpty())
            client.send(sent);
        QVERIFY(client.closedByServer());
    }

    // At the ceiling the oldest idle connection makes room; a busy one is never closed for it.
    void oldestIdleConnectionMakesRoom() {
        start(std::chrono::minutes(1)); // no time-out during the test
        Client busy;
        QVERIFY(busy.connectTo(port_));
        busy.send("GET / HTTP/1.1\r\nHo"); // inside a request: not idle
        std::vector<Client> idle(2);
        for (Client& client : idle)
            QVERIFY(client.connectTo(port_));
        QTRY_COMPARE_WITH_TIMEOUT(http_->connections(), 3, Ceiling);

        Client late;
        QVERIFY(late.connectTo(port_));
        late.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(late.answers(1));
        QVERIFY(idle[0].closedByServer());
        QCOMPARE(idle[1].socket->state(), QAbstractSocket::ConnectedState);
    }
};

QTEST_GUILESS_MAIN(TestHttpConnections)
#include "test_http_connections.moc"
