/*
 * Checks the order in which Exchange touches the port and the view for each kind of request and
 * event. RecordingView logs its calls into the fake port's ops list, so one list shows the
 * interleaving of both sides. SendRequest() sets the pending state, arriving bytes raise OnComm()
 * through the Fixture, and the reply is decoded by whatever is pending then. Tests clear ops after
 * the set-up steps so that only the step of interest is compared.
 */
#include "exchange/exchange.h"
#include "support/fake_comm_control.h"
#include "support/recording_message_boxes.h"

#include <QTest>

using namespace tlx;
using tlx::test::FakeCommControl;
using tlx::test::RecordingMessageBoxes;

namespace {

// Records what the exchange shows, interleaved with the port's operations.
class RecordingView : public ExchangeView {
public:
    explicit RecordingView(FakeCommControl& port) : port_(port) {}
    // Starts non-empty, so that clearing the text is visible as a change.
    QString state = QStringLiteral("old state");
    QString command = QStringLiteral("old command");
    Indicator front = Indicator::NotConnected;
    QString errCounter = QStringLiteral("0");
    std::vector<BoxWrite> writes;

    void setStateText(const QString& t) override {
        state = t;
        port_.ops << QStringLiteral("txtState=") + t;
    }
    void setCommandText(const QString& t) override {
        command = t;
        port_.ops << QStringLiteral("txtCommand=") + t;
    }
    void bringToFront(Indicator i) override {
        front = i;
        port_.ops << QStringLiteral("front=%1").arg(int(i));
    }
    // Not logged in ops, so the expected lists say nothing about when the counter is updated.
    void setErrCounterText(const QString& t) override { errCounter = t; }
    // Writes pile up over several replies, while the log entry gives the size of this batch only.
    void applyWrites(const std::vector<BoxWrite>& w) override {
        writes.insert(writes.end(), w.begin(), w.end());
        port_.ops << QStringLiteral("writes=%1").arg(w.size());
    }
    // A fixed point keeps the expected texts independent of the machine's locale.
    QString decimalPoint() const override { return QStringLiteral("."); }

private:
    FakeCommControl& port_;
};

// Member order matters: view refers to port, and exchange refers to port, view and boxes, so those
// must be constructed first and destroyed last. The handler captures this, so a Fixture must stay
// where it was built.
struct Fixture {
    FakeCommControl port;
    RecordingView view{port};
    RecordingMessageBoxes boxes;
    Exchange exchange{port, view, boxes};
    Fixture() {
        port.setOnComm([this] { exchange.OnComm(); });
    }
};

// Built from the enum values, so the expected lists survive a renumbering of Indicator.
const QString yellow = QStringLiteral("front=%1").arg(int(Indicator::Yellow));
const QString green = QStringLiteral("front=%1").arg(int(Indicator::Connected));
const QString red = QStringLiteral("front=%1").arg(int(Indicator::NotConnected));

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void guardedStepOrder() {
        Fixture f;
        f.port.open = true;
        f.exchange.SendRequest(dataQuery("1", "3", "0", "3"));
        // The port is checked before anything is reset. The threshold goes to 0 while the old
        // input is dropped, then to 11, the length of the expected reply: 3 leading bytes, 3
        // registers of 2 bytes and 2 check bytes.
        QCOMPARE(f.port.ops,
                 (QStringList{"txtState=", "PortOpen?", yellow, "InBufferCount=0", "RThreshold=0",
                              "RThreshold=11", "Output=01 03 00 00 00 03 05 CB",
                              "txtCommand=01 03 00 00 00 03 05 CB "}));
        QCOMPARE(f.exchange.pending().CmdType, qint16(1));
        QCOMPARE(f.exchange.pending().RecLen, qint16(11));
        QCOMPARE(f.exchange.pending().StartReadId, qint16(0));
        QCOMPARE(f.exchange.SendText(), QStringLiteral("01 03 00 00 00 03 05 CB "));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void guardedRecordsParaIndexLast() {
        Fixture f;
        f.port.open = true;
        f.exchange.SendRequest(singleParameterRead("2", "3", 1));
        QCOMPARE(f.port.ops.last(), QStringLiteral("txtCommand=02 03 00 06 00 01 64 38 "));
        QCOMPARE(f.exchange.pending().ParaIndex, qint16(1));
        // One register gives 3 + 2 + 2 = 7 bytes.
        QCOMPARE(f.exchange.pending().RecLen, qint16(7));
        QCOMPARE(f.exchange.pending().CmdType, qint16(2));
    }

    void guardedClosedPortChangesNothingPending() {
        Fixture f;
        f.port.open = true;
        // Leaves an address read pending, kind 5; the refused request below must not replace it or
        // its command text.
        f.exchange.SendRequest(addressRead());
        f.port.open = false;
        f.port.ops.clear();
        // Set to true beforehand, so that finding it false shows the refused request cleared it.
        f.exchange.CommOK = true;
        f.exchange.SendRequest(batchParameterRead("2", "3"));
        QCOMPARE(f.port.ops, (QStringList{"txtState=", "PortOpen?", red}));
        QCOMPARE(f.boxes.texts(), QStringList{Exchange::ClosedPortMessage});
        QCOMPARE(f.boxes.shown.first().detail, f.port.failure);
        QVERIFY(!f.exchange.CommOK);
        QCOMPARE(f.exchange.pending().CmdType, qint16(5));
        QCOMPARE(f.view.command, QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(f.view.state, QString());
    }

    void directStepOrder() {
        Fixture f;
        f.port.open = true;
        f.exchange.SendRequest(parameterWrite(2, 0, 0x0096));
        // Here the threshold and the command text are set before the port is checked, the reverse
        // of the guarded path. The check only decides the indicator and whether Output follows.
        QCOMPARE(f.port.ops, (QStringList{"txtState=", "InBufferCount=0", "RThreshold=0",
                                          "RThreshold=6", "txtCommand=02 06 0A 05 00 96 1A 4E ",
                                          "PortOpen?", green, "Output=02 06 0A 05 00 96 1A 4E"}));
        QCOMPARE(f.exchange.pending().ParaIndex, qint16(0));
        QCOMPARE(f.exchange.pending().CmdType, qint16(3));
    }

    void directClosedPortShowsFrameOnly() {
        Fixture f;
        f.port.open = true;
        f.exchange.SendRequest(singleParameterRead("1", "3", 2));
        f.port.open = false;
        f.port.ops.clear();
        f.exchange.CommOK = true;
        f.exchange.SendRequest(parameterWrite(1, 1, 0x07D0));
        // A closed port on this path gives a red indicator but no message box, and CommOK keeps
        // its value.
        QCOMPARE(f.port.ops.last(), red);
        QVERIFY(!f.port.ops.join(',').contains("Output"));
        QCOMPARE(f.view.command, QStringLiteral("01 06 0A 06 07 D0 69 BF "));
        QCOMPARE(f.exchange.pending().CmdType, qint16(3));
        // The kind is already 3, but the index is still 2 from the earlier read, although this
        // write is for index 1: the index is not taken over when the port is closed.
        QCOMPARE(f.exchange.pending().ParaIndex, qint16(2));
        QVERIFY(f.exchange.CommOK);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void receiveEventOrder() {
        Fixture f;
        f.port.open = true;
        f.exchange.SendRequest(dataQuery("1", "3", "0", "3"));
        f.port.ops.clear();
        // Six bytes are below the threshold of 11, so the exchange is not called at all and
        // nothing is logged.
        f.port.arrive(QByteArray::fromHex("01030609C417"));
        QVERIFY(f.port.ops.isEmpty());
        f.port.arrive(QByteArray::fromHex("700064D5B9"));
        // The six writes are three values and one extra write for each. The input is read before
        // the buffer count is reset, or the reply would be lost.
        QCOMPARE(f.port.ops,
                 (QStringList{"CommEvent?", "Input", "InBufferCount=0",
                              "txtState= 01 03 06 09 C4 17 70 00 64 D5 B9", "writes=6", green}));
        // The counter goes up for a good reply too, as it counts events and not only errors.
        QCOMPARE(f.view.errCounter, QStringLiteral("1"));
        QCOMPARE(f.view.writes.front().text, QStringLiteral("25.00"));
    }

    void otherEventsOnlyCount() {
        Fixture f;
        f.port.raiseEvent(CommEvDeviceLost);
        // CommEvent is looked at, but Input is not called and the view's indicator is left alone.
        QCOMPARE(f.port.ops, QStringList{"CommEvent?"});
        QCOMPARE(f.view.errCounter, QStringLiteral("1"));
        QCOMPARE(f.view.front, Indicator::NotConnected);
    }

    void recCountSaturates() {
        Fixture f;
        // One below the qint32 maximum: the first event reaches 2147483647 and the second must
        // leave it there instead of overflowing.
        f.exchange.setRecCount(2147483646);
        f.port.raiseEvent(CommEvLineError);
        f.port.raiseEvent(CommEvLineError);
        QCOMPARE(f.exchange.RecCount(), 2147483647);
        QCOMPARE(f.view.errCounter, QStringLiteral("2147483647"));
    }

    void lateReplyDecodesAsTheNewKind() {
        Fixture f;
        f.port.open = true;
        f.exchange.SendRequest(dataQuery("1", "3", "0", "3"));
        f.exchange.SendRequest(addressRead());
        // The start of a reply to the first query arrives after the address read became pending.
        // Six bytes are enough to raise the event, and the fourth byte, 09, is shown as address 9.
        f.port.arrive(QByteArray::fromHex("01030609C417"));
        QCOMPARE(f.view.writes.size(), size_t(2));
        QCOMPARE(f.view.writes.front().box, Box::SetId);
        QCOMPARE(f.view.writes.front().text, QStringLiteral("9"));
    }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
