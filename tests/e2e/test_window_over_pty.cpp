/*
 * Runs the real window, adapter and pty line together, with only the message boxes replaced by a
 * recorder. init() writes comm.set and starts the line before window->load(), which must leave the
 * port open. Tests then click or fill controls by name, read the request at the far end, write a
 * reply and wait for the decoded text in the window. Replies arrive through the event loop, so the
 * first check after each one is a QTRY macro.
 */
#include "comm_control/qt_comm_control.h"
#include "protocol/frame.h"
#include "support/pty_pair.h"
#include "support/recording_message_boxes.h"
#include "support/widget_text.h"
#include "ui/frm_main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace tlx;
using tlx::test::PtyPair;
using tlx::test::RecordingMessageBoxes;

// The real window and the real QSerialPort adapter, the test playing the sensor on the far end.
class TestWindowOverPty : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PtyPair> line;
    std::unique_ptr<QtCommControl> port;
    std::unique_ptr<RecordingMessageBoxes> boxes;
    std::unique_ptr<FrmMain> window;

    QString text(const char* name) { return tlx::test::widgetText(window->control(name)); }
    // The cast gives null for any other widget type, so the name must belong to a QLineEdit;
    // click() likewise needs a QPushButton.
    void setText(const char* name, const QString& value) {
        qobject_cast<QLineEdit*>(window->control(QString::fromLatin1(name)))->setText(value);
    }
    void click(const char* name) {
        qobject_cast<QPushButton*>(window->control(QString::fromLatin1(name)))->click();
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QFile file(dir->filePath("comm.set"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1,9600\r\n");
        file.close();
        line = std::make_unique<PtyPair>();
        QVERIFY(line->start(dir->path()));
        port = std::make_unique<QtCommControl>(dir->path());
        boxes = std::make_unique<RecordingMessageBoxes>();
        window = std::make_unique<FrmMain>(*port, *boxes, dir->path());
        window->load();
        QVERIFY(port->PortOpen());
    }
    void cleanup() {
        // The window was built on references to the port and the boxes, so it goes first. boxes
        // stays until the next init() replaces it, when no window uses it any more.
        window.reset();
        port.reset();
        line.reset();
        dir.reset();
    }

    void singleQueryAndItsReply() {
        click("comDoOnce");
        QCOMPARE(line->read(8), QByteArray::fromHex("010300000003 05CB"));
        QCOMPARE(text("txtCommand"), QStringLiteral("01 03 00 00 00 03 05 CB "));
        // Three words: 09C4 is 2500, shown as 25.00, 1770 is 6000, shown as 60.00, and 0064 is
        // 100.
        line->write(QByteArray::fromHex("01030609C417700064D5B9"));
        QTRY_COMPARE(text("txtValue(0)"), QStringLiteral("25.00"));
        QCOMPARE(text("txtValue(1)"), QStringLiteral("60.00"));
        QCOMPARE(text("txtState"), QStringLiteral(" 01 03 06 09 C4 17 70 00 64 D5 B9"));
        QCOMPARE(window->indicatorInFront(), Indicator::Connected);
        QVERIFY(boxes->shown.isEmpty());
    }

    void loopSendsOneQueryPerTickUntilStop() {
        setText("txtTimerSet", "50");
        click("cmdOneM");
        // At 50 ms per tick, one second allows about 20 queries; the check below asks for only 10,
        // to tolerate a slow machine.
        const QByteArray polled = line->drain(1000);
        click("cmdStopOnce");
        // The counter label stands one above the number of queries sent, hence the subtraction.
        const int ticks = text("lblCounter").toInt() - 1;
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        // Collects bytes still on their way when the stop was clicked. Together with the earlier
        // ones they must be whole frames of 8 bytes; the last drain shows that nothing follows.
        const QByteArray rest = line->drain(150);
        QCOMPARE((polled + rest).size(), ticks * 8);
        QCOMPARE((polled + rest).left(8), QByteArray::fromHex("01030000000305CB"));
        QCOMPARE(line->drain(150), QByteArray());
    }

    void writeAndAcknowledgement() {
        setText("txtStationID", "2");
        setText("txtsetValue(0)", "1.5");
        window->cmdSet_Click(0);
        // 1.5 is sent as 150, which is 0096 in the frame, to station 02.
        QCOMPARE(line->read(8), QByteArray::fromHex("02060A0500961A4E"));
        line->write(protocol::sealed(QByteArray::fromHex("02060096")));
        // The box changes from the typed 1.5 to 1.50 only through the decoded reply, so the new
        // text shows the acknowledgement was processed.
        QTRY_COMPARE(text("txtsetValue(0)"), QStringLiteral("1.50"));
    }

    void addressRead() {
        click("cmdReadAdd");
        QCOMPARE(line->read(8), QByteArray::fromHex("FA2502000001 99FE"));
        line->write(protocol::sealed(QByteArray::fromHex("FA250002")));
        // The fourth reply byte, 02, fills both the address box and the station box.
        QTRY_COMPARE(text("txtSetID(0)"), QStringLiteral("2"));
        QCOMPARE(text("txtStationID"), QStringLiteral("2"));
    }

    void choosingTheSamePortAgainReopensIt() {
        auto* combo = qobject_cast<QComboBox*>(window->control("Combo1"));
        QCOMPARE(combo->currentText(), QStringLiteral("COM1"));
        QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(), dir->filePath("ports/com1"));
        window->Combo1_Click();
        QVERIFY(port->PortOpen());
        // PortOpen() alone would not show that the reopened line carries data, so a query is sent
        // through it.
        click("comDoOnce");
        QCOMPARE(line->read(8).size(), 8);
    }
};

QTEST_MAIN(TestWindowOverPty)
#include "test_window_over_pty.moc"
