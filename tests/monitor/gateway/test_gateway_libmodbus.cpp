#include "monitor/gateway/served_line.h"

#include <QTcpSocket>
#include <QtTest>

using namespace tlx::test;

namespace {

// tlx3097-libmodbus-raw-client: libmodbus's raw requests and replies on one connection.
class RawClient {
public:
    bool start(quint16 port) {
        process_.endWithTest();
        return process_.start(TLX_LIBMODBUS_RAW_CLIENT,
                              {QStringLiteral("127.0.0.1"), QString::number(port)});
    }
    // The reply's unit and PDU in hex, or "error: " and libmodbus's words.
    QString ask(const QString& request) {
        process_.process().write((request + '\n').toLatin1());
        return process_.readLine();
    }

private:
    ScopedProcess process_;
};

} // namespace

// libmodbus, which we did not write, as a client of the monitor's Modbus TCP server on a
// read-only line of three stations: on one connection held through the whole test, what the
// server refuses and why; raw bytes from another connection whose header is malformed close
// that connection alone. After each, the monitor's own polls went on.
class TestGatewayLibmodbus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(line_.start({1, 2, 3}, {}, {"--temperature", "21.5", "--humidity", "40"}));
        QVERIFY(client_.start(line_.port()));
    }
    void init() { mark_ = line_.mark(); }
    void cleanup() {
        const QString stale = line_.staleSince(mark_);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    void answers_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("logged");
        QTest::newRow("the live block") << "2 03 00 00 00 03"
                                        << "02 03 06 08 66 0F A0 00 64" << QString();
        QTest::newRow("past the live block, from the sensor")
            << "2 03 00 02 00 02"
            << "02 03 04 00 64 00 00" << QString();
        QTest::newRow("the sensor's own exception") << "2 03 00 08 00 02"
                                                    << "02 83 02" << QString();
        QTest::newRow("unknown unit") << "9 03 00 00 00 03"
                                      << "09 83 0A" << QString();
        QTest::newRow("input registers") << "2 04 00 00 00 03"
                                         << "02 84 01" << QString();
        QTest::newRow("several registers written") << "2 10 0A 05 00 01 02 00 96"
                                                   << "02 90 01" << QString();
        QTest::newRow("no registers") << "2 03 00 00 00 00"
                                      << "02 83 03" << QString();
        QTest::newRow("a write on a read-only line")
            << "2 06 0A 05 00 96"
            << "02 86 01"
            << "it may not write (serve.writers); station 2 (Room 2), register 0x0A05";
        QTest::newRow("a broadcast on a line of three")
            << "0 03 00 00 00 03"
            << "00 83 01"
            << "a broadcast reaches every sensor of the line";
        QTest::newRow("the address read on a line of three")
            << "250 25 02 00 00 01"
            << "FA A5 01"
            << "every sensor of the line would answer the address read; ask it where the sensor "
               "is alone on its line";
    }
    void answers() {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        QFETCH(QString, logged);
        QCOMPARE(client_.ask(request), reply);
        if (!logged.isEmpty())
            QVERIFY2(line_.logsRefusal(logged), qPrintable(line_.log()));
    }

    void malformedHeaderClosesThatConnectionAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("protocol id 1") << QByteArray::fromHex("000100010006020300000003");
        QTest::newRow("length 255") << QByteArray::fromHex("0001000000FF020300000003");
        QTest::newRow("length 1, no function code") << QByteArray::fromHex("00010000000102");
    }
    void malformedHeaderClosesThatConnectionAlone() {
        QFETCH(QByteArray, bytes);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, line_.port());
        QVERIFY(socket.waitForConnected(5000));
        const QString name = QStringLiteral("127.0.0.1:%1").arg(socket.localPort());
        QCOMPARE(socket.write(bytes), bytes.size());
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(socket.readAll().isEmpty());
        QVERIFY2(line_.logs("closed the connection of " + name + ": a malformed MBAP header"),
                 qPrintable(line_.log()));
        QCOMPARE(client_.ask("3 03 00 00 00 02"), QStringLiteral("03 03 04 08 66 0F A0"));
    }

private:
    ServedLine line_;
    RawClient client_;
    ServedLine::Mark mark_;
};

QTEST_GUILESS_MAIN(TestGatewayLibmodbus)
#include "test_gateway_libmodbus.moc"
