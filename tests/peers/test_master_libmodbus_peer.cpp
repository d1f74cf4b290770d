/*
 * Joins two pseudo-terminals with socat, runs the slave on one end and opens the other as a line,
 * then reads registers through RtuMaster and compares them as formatted text. The chain is built
 * once, in the order socat, slave, line, since each part needs the one before it. The data rows
 * share the open line, but each gets its own master. Results come back through the finished
 * signal, so the test waits in the event loop.
 */
#include "line/line.h"
#include "modbus/rtu_master.h"
#include "protocol/frame.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
#include "scoped_process.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tlx;
using namespace tlx::modbus;

// The strict master against a slave made by libmodbus, which we did not write: its replies must
// pass every check and carry the register values the test gave it.
class TestMasterLibmodbusPeer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString socat = QStandardPaths::findExecutable("socat");
        // A skip here also skips the test rows that follow.
        if (socat.isEmpty())
            QSKIP("socat is not installed (Debian package socat)");
        // The spy keeps signal arguments as QVariant, and the test later takes the Outcome back
        // out of one.
        qRegisterMetaType<Outcome>();
        dir_ = std::make_unique<QTemporaryDir>();
        const QString slaveEnd = dir_->filePath("slave");
        const QString masterEnd = dir_->filePath("master");
        // Raw mode without echo matters: a terminal in its usual mode would translate some bytes
        // of a binary frame and send frames back to their sender.
        QVERIFY(socat_.start(
            socat, {"pty,raw,echo=0,link=" + slaveEnd, "pty,raw,echo=0,link=" + masterEnd}));
        // A successful start only means that socat runs; its two links appear a little later.
        QDeadlineTimer deadline(5000);
        while (!(QFileInfo::exists(slaveEnd) && QFileInfo::exists(masterEnd)) &&
               !deadline.hasExpired())
            QTest::qWait(10);
        // Registers 0..8: -5.25 °C, 55.55 %Rh, 777 lx, two unused, offsets 1.25 and -0.5,
        // 0, and a light scaling of 1.2345.
        QVERIFY(slave_.start(TLX_LIBMODBUS_SLAVE, {slaveEnd, "3", "65011", "5555", "777", "0", "0",
                                                   "125", "65486", "0", "12345"}));
        // The slave prints this after it has opened its end, so no request can be sent before it
        // is there.
        QCOMPARE(slave_.readLine(), QString("ready"));
        line::Endpoint endpoint;
        endpoint.device = masterEnd;
        port_ = std::make_unique<line::Line>(endpoint, line::LineSettings{});
        QVERIFY(port_->open());
    }

    void cleanupTestCase() {
        // The line is closed while its pty still exists, and socat, which holds both ends, goes
        // last. After a skipped or failed set-up this still works, as stop() returns at once for a
        // process that is not running.
        port_.reset();
        slave_.stop();
        socat_.stop();
    }

    void readsThePeersRegisters_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<QStringList>("texts");
        // Negative values travel as two's complement hundredths: -5.25 is -525, sent as 65536 -
        // 525 = 65011.
        QTest::newRow("readings") << int(protocol::Temperature)
                                  << QStringList{"-5.25", "55.55", "777"};
        // These texts belong to registers 5 to 8 of the slave: 125 gives 1.25, 65486 is 65536 - 50
        // and gives -0.5, and 12345 gives 1.2345 with four decimals.
        QTest::newRow("calibration")
            << int(protocol::FirstParameter) << QStringList{"1.25", "-0.5", "0.00", "1.2345"};
    }

    void readsThePeersRegisters() {
        QFETCH(int, first);
        QFETCH(QStringList, texts);
        RtuMaster master(*port_, {9600, std::nullopt, 0, std::nullopt});
        // The spy must be connected before submit, or a signal sent early would be missed.
        QSignalSpy spy(&master, &RtuMaster::finished);
        const auto count = static_cast<quint8>(texts.size());
        QVERIFY(master.submit(protocol::registerRead(3, static_cast<quint16>(first), count)));
        QVERIFY(spy.wait(3000));
        const Outcome outcome = spy.first().first().value<Outcome>();
        QCOMPARE(outcome.status, Status::Ok);
        QStringList shown;
        const QList<quint16> words = protocol::registerWords(outcome.reply);
        // The format depends on the register, so its number goes along with the word: 5555 in
        // register 1 reads 55.55, while 777 in register 2 stays 777.
        for (int i = 0; i < words.size(); ++i)
            shown << protocol::registerText(first + i, words[i], ".");
        QCOMPARE(shown, texts);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    ScopedProcess socat_;
    ScopedProcess slave_;
    std::unique_ptr<line::Line> port_;
};

QTEST_GUILESS_MAIN(TestMasterLibmodbusPeer)
#include "test_master_libmodbus_peer.moc"
