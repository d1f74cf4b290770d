#include "net_window.h"
#include "support/net_sim.h"
#include "support/secure_gateway.h"

#include <QComboBox>
#include <QtTest>

using namespace tlx;
using namespace tlx::test;

namespace {

// The window with COM1 an mbaps:// URL, its certificate, key and CA named in the lines after it
// and lying beside the file: the test CA's client's.
bool startSecure(NetWindow& w, const SecureGateway& gateway, const QString& url) {
    if (!QDir(w.dir.path()).mkpath(QStringLiteral("ports")))
        return false;
    for (const char* name : {"client.crt", "client.key", "ca.crt"})
        if (!QFile::copy(gateway.pki.path(name), w.dir.filePath(QStringLiteral("ports/") + name)))
            return false;
    return w.start(url + QStringLiteral("\ncert=client.crt\nkey=client.key\nca=ca.crt"));
}

} // namespace

// The window through a Modbus TCP gateway (also over TLS) and a serial device server: it sends
// and shows RTU frames on each, and a connection it cannot make is reported as a port that will
// not open.
class TestWindowOverNetwork : public QObject {
    Q_OBJECT

private slots:
    void readsAndWritesThroughTheServer_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("rtuovertcp") << "rtuovertcp";
        QTest::newRow("mbaps") << "mbaps";
    }
    void readsAndWritesThroughTheServer() {
        QFETCH(QString, scheme);
        const QStringList sensor{"--temperature", "21.37", "--humidity", "48.5", "--address", "1"};
        NetSim sim;
        SecureGateway gateway;
        NetWindow w;
        QString url;
        if (scheme == "mbaps") {
            const QString why = gateway.start(sensor);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            url = gateway.tls.url();
            QVERIFY(startSecure(w, gateway, url));
        } else {
            QVERIFY(sim.start(sensor));
            url = sim.url(scheme == "tcp");
            QVERIFY(w.start(url));
        }
        // The window went on while the connection was made.
        QVERIFY(waitUntil([&] { return w.port->PortOpen(); }, 5000));
        const auto* ports = qobject_cast<QComboBox*>(w.window->control("Combo1"));
        QVERIFY(ports);
        QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), url);

        w.click("comDoOnce");
        QVERIFY2(w.shows("txtValue(0)", "21.37"), qPrintable(w.text("txtValue(0)")));
        QCOMPARE(w.text("txtValue(1)"), QStringLiteral("48.50"));
        QCOMPARE(w.text("txtCommand"), QStringLiteral("01 03 00 00 00 03 05 CB "));
        QVERIFY2(w.text("txtState").startsWith(" 01 03 06 08 59 12 F2 00 64"),
                 qPrintable(w.text("txtState")));

        // The sensor's short write acknowledgement, then the address read.
        w.setText("txtsetValue(0)", "1.5");
        w.window->cmdSet_Click(0);
        QVERIFY(w.shows("txtsetValue(0)", "1.50"));
        w.setText("txtStationID", "");
        w.click("cmdReadAdd");
        QVERIFY(w.shows("txtStationID", "1"));
        QVERIFY(w.boxes.shown.isEmpty());
    }

    // Nothing listens: the request gets the closed-port message with the reason.
    void refusedConnectionIsReportedAtTheRequest() {
        NetWindow w;
        QVERIFY(w.start("tcp://127.0.0.1:" + QString::number(freeLoopbackPort())));
        QVERIFY(waitUntil([&] { return w.port->openFailure().contains("连接被拒绝"); }, 5000));
        w.click("comDoOnce");
        QCOMPARE(w.boxes.texts(), QStringList{ClosedPortMessage});
        QVERIFY2(w.boxes.shown.first().detail.contains("tcp://127.0.0.1:"),
                 qPrintable(w.boxes.shown.first().detail));
        QCOMPARE(w.window->indicatorInFront(), Indicator::NotConnected);
    }

    // A server certificate of another CA: the request gets the closed-port message, the
    // certificate and why under its details.
    void serverCertificateOfAnotherCaIsReportedAtTheRequest() {
        SecureGateway gateway;
        const QString why = gateway.start({});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        NetWindow w;
        QVERIFY(startSecure(w, gateway, gateway.rogue.url()));
        QVERIFY(waitUntil([&] { return !w.port->openFailure().contains("正在连接"); }, 5000));
        w.click("comDoOnce");
        QCOMPARE(w.boxes.texts(), QStringList{ClosedPortMessage});
        const QString detail = w.boxes.shown.first().detail;
        QVERIFY2(detail.startsWith("无法连接 " + gateway.rogue.url() +
                                   "：服务器的证书未通过验证（\"rogue server\" issued by "
                                   "\"Other CA\": "),
                 qPrintable(detail));
        QCOMPARE(w.window->indicatorInFront(), Indicator::NotConnected);
    }

    // The gateway goes away: handled as a vanished device.
    void droppedConnectionIsAVanishedDevice() {
        NetSim sim;
        QVERIFY(sim.start({}));
        NetWindow w;
        QVERIFY(w.start(sim.tcpUrl()));
        QVERIFY(waitUntil([&] { return w.port->PortOpen(); }, 5000));
        sim.vanish();
        w.click("comDoOnce");
        QVERIFY(waitUntil([&] { return !w.port->PortOpen(); }, 5000));
        w.click("comDoOnce");
        QCOMPARE(w.boxes.texts(), QStringList{ClosedPortMessage});
        QVERIFY2(w.boxes.shown.first().detail.contains("连接已断开"),
                 qPrintable(w.boxes.shown.first().detail));
    }
};

QTEST_MAIN(TestWindowOverNetwork)
#include "test_window_over_network.moc"
