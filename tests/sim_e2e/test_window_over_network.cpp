#include "net_window.h"
#include "support/net_sim.h"

#include <QComboBox>
#include <QtTest>

using namespace tlx;
using namespace tlx::test;

// The window through a Modbus TCP gateway and a serial device server: it sends and shows RTU
// frames on both, and a connection it cannot make is reported as a port that will not open.
class TestWindowOverNetwork : public QObject {
    Q_OBJECT

private slots:
    void readsAndWritesThroughTheServer_data() {
        QTest::addColumn<bool>("modbusTcp");
        QTest::newRow("tcp") << true;
        QTest::newRow("rtuovertcp") << false;
    }
    void readsAndWritesThroughTheServer() {
        QFETCH(bool, modbusTcp);
        NetSim sim;
        QVERIFY(sim.start({"--temperature", "21.37", "--humidity", "48.5", "--address", "1"}));
        NetWindow w;
        QVERIFY(w.start(sim.url(modbusTcp)));
        // The window went on while the connection was made.
        QVERIFY(waitUntil([&] { return w.port->PortOpen(); }, 5000));
        const auto* ports = qobject_cast<QComboBox*>(w.window->control("Combo1"));
        QVERIFY(ports);
        QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), sim.url(modbusTcp));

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
