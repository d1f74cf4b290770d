// A network line against a server in the test, which resets the connection under it.
#include "line/line.h"
#include "protocol/frame.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

using namespace tlx;

class TestLineConnection : public QObject {
    Q_OBJECT
private slots:
    void requestIntoResetConnectionIsSentAgain_data() {
        QTest::addColumn<line::Transport>("transport");
        QTest::newRow("tcp") << line::Transport::ModbusTcp;
        QTest::newRow("rtuovertcp") << line::Transport::RtuOverTcp;
    }
    // The server reset the idle connection and the line has not heard of it yet: the request
    // cannot go out on it, and is sent once more on a new connection rather than lost.
    void requestIntoResetConnectionIsSentAgain() {
        QFETCH(line::Transport, transport);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        line::Line line({transport, "127.0.0.1", server.serverPort(), {}}, {});
        QVERIFY(line.openAndWait());
        QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(3000));
        QTcpSocket* first = server.nextPendingConnection();
        const linger reset{1, 0};
        QCOMPARE(::setsockopt(static_cast<int>(first->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                              &reset, sizeof reset),
                 0);
        first->abort();
        QSignalSpy lost(&line, &line::Line::lost);

        const QByteArray request = protocol::sealed(QByteArray::fromHex("010300000003"));
        QVERIFY(line.write(request));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 3000);
        QTcpSocket* second = server.nextPendingConnection();
        // The PDU, whatever the framing around it.
        QTRY_VERIFY_WITH_TIMEOUT(second->bytesAvailable() > 0, 3000);
        QTest::qWait(20);
        QVERIFY(second->readAll().contains(request.mid(1, 5)));
        QCOMPARE(lost.size(), 0);
        QVERIFY(line.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestLineConnection)
#include "test_line_connection.moc"
