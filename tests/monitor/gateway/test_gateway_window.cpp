#include "monitor/gateway/served_line.h"
#include "sim_e2e/net_window.h"

#include <QtTest>

using namespace tlx;
using namespace tlx::test;

namespace {

// A line of sensors at 21.37 °C and 48.5 %, the monitor sharing it, and the window connected
// to the monitor's server.
struct WindowOnServedLine {
    ServedLine line;
    NetWindow w;

    bool start(const QList<int>& stations) {
        return line.start(stations, {}, {"--temperature", "21.37", "--humidity", "48.5"}) &&
               w.start(line.url()) && waitUntil([&] { return w.port->PortOpen(); }, 5000);
    }
};

} // namespace

// The window through the monitor's Modbus TCP server, its COM1 a ports/com1 file naming the
// server's URL, as a technician at the monitor's PC reaches a sensor the monitor polls.
class TestGatewayWindow : public QObject {
    Q_OBJECT

private slots:
    // 单次 and 批量读参数 at station 2 of a line of three.
    void readsAStationOfASharedLine() {
        WindowOnServedLine served;
        QVERIFY(served.start({1, 2, 3}));
        auto& [line, w] = served;
        const ServedLine::Mark mark = line.mark();
        w.setText("txtStationID", "2");
        w.click("comDoOnce");
        QVERIFY2(w.shows("txtValue(0)", "21.37"), qPrintable(w.text("txtValue(0)")));
        QCOMPARE(w.text("txtValue(1)"), QStringLiteral("48.50"));
        QVERIFY2(w.text("txtCommand").startsWith("02 03 00 00 00 03 "),
                 qPrintable(w.text("txtCommand")));
        QVERIFY2(w.text("txtState").startsWith(" 02 03 06 08 59 12 F2 00 64"),
                 qPrintable(w.text("txtState")));

        for (int i = 0; i < 4; ++i)
            w.setText(qPrintable(QStringLiteral("txtsetValue(%1)").arg(i)), "9.99");
        w.click("cmdReadRef");
        QVERIFY2(w.shows("txtsetValue(3)", "1.0000"), qPrintable(w.text("txtsetValue(3)")));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.text(qPrintable(QStringLiteral("txtsetValue(%1)").arg(i))),
                     QStringLiteral("0.00"));
        QVERIFY(w.boxes.shown.isEmpty());
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    // 读地址 where the sensor is alone on its line, then 单次 at the address it gave.
    void readsTheAddressOfALoneSensor() {
        WindowOnServedLine served;
        QVERIFY(served.start({5}));
        auto& [line, w] = served;
        const ServedLine::Mark mark = line.mark();
        w.setText("txtStationID", "");
        w.click("cmdReadAdd");
        QVERIFY2(w.shows("txtStationID", "5"), qPrintable(w.text("txtState")));
        w.click("comDoOnce");
        QVERIFY2(w.shows("txtValue(0)", "21.37"), qPrintable(w.text("txtValue(0)")));
        QVERIFY(w.boxes.shown.isEmpty());
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }
};

QTEST_MAIN(TestGatewayWindow)
#include "test_gateway_window.moc"
