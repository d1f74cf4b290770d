#include "exchange/protocol.h"
#include "modbus/line_open.h"
#include "modbus/line_timing.h"
#include "modbus/reply_match.h"
#include "modbus/rtu_master.h"
#include "support/sim_sensor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx;
using namespace tlx::modbus;

namespace {

// The simulated sensor's readings: 21.50 °C, 40.00 %Rh, 321 lx.
const QStringList Readings{"--temperature", "21.5", "--humidity", "40", "--illuminance", "321"};
const QList<quint16> ReadingWords{2150, 4000, 321};
constexpr Body ReadReadings{1, protocol::ReadHoldingRegisters, 0, protocol::Temperature,
                            0, protocol::ReadingCount};

// The master on a fresh simulated sensor with the given options.
struct SimLine {
    QTemporaryDir dir;
    test::SimSensor sensor;
    QSerialPort port;

    bool start(const QStringList& options) {
        const QString link = dir.filePath("com1");
        return sensor.start(link, Readings + options) &&
               openLine(port, link, 9600) == OpenFailure::None;
    }
};

Outcome await(RtuMaster& master, const Body& request) {
    QSignalSpy spy(&master, &RtuMaster::finished);
    if (!master.submit(request))
        return {Status::PortLost, {}, 0, 0};
    if (spy.isEmpty() && !spy.wait(10000))
        return {Status::PortLost, {}, 0, -1};
    return spy.first().first().value<Outcome>();
}

} // namespace

class TestRtuMaster : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Outcome>(); }

    // Whatever the line does to the replies, a reading is only ever the sensor's own values,
    // and every attempt that did not end its transaction is counted as a time-out or bad CRC.
    void faultyLineNeverGivesAWrongReading_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<bool>("allReadings");
        QTest::newRow("clean") << QStringList{} << true;
        QTest::newRow("30% corrupted") << QStringList{"--corrupt", "30"} << false;
        QTest::newRow("30% dropped") << QStringList{"--drop", "30"} << false;
        QTest::newRow("30% late by 300 ms")
            << QStringList{"--late", "30", "--late-ms", "300"} << false;
        QTest::newRow("one byte at a time") << QStringList{"--split"} << true;
        QTest::newRow("noise every 7 ms") << QStringList{"--noise-every", "7"} << true;
    }

    void faultyLineNeverGivesAWrongReading() {
        QFETCH(QStringList, fault);
        QFETCH(bool, allReadings);
        SimLine line;
        QVERIFY(line.start(fault + QStringList{"--seed", "7"}));
        RtuMaster master(line.port, {9600, std::nullopt, 2});

        int readings = 0;
        int attempts = 0;
        int ended = 0;
        for (int i = 0; i < 40; ++i) {
            const Outcome outcome = await(master, ReadReadings);
            QVERIFY(outcome.attempts >= 1 && outcome.attempts <= 3);
            attempts += outcome.attempts;
            if (outcome.status == Status::Ok) {
                QCOMPARE(registerWords(outcome.reply), ReadingWords);
                ++readings;
            } else {
                QVERIFY2(outcome.status == Status::NoAnswer || outcome.status == Status::BadCrc,
                         qPrintable(QString::number(int(outcome.status))));
                QVERIFY(outcome.reply.isEmpty());
            }
            ++ended;
        }
        const Counters& c = master.counters();
        QCOMPARE(c.attempts, attempts);
        // Every attempt but the last of a reading failed by time-out or CRC.
        QCOMPARE(c.timeouts + c.crcErrors, attempts - readings);
        if (allReadings)
            QCOMPARE(readings, ended);
        else
            QVERIFY(c.timeouts + c.crcErrors > 0);
        QVERIFY(readings > 0);
    }

    void timeOutsAreRetriedAsOften_data() {
        QTest::addColumn<int>("retries");
        QTest::newRow("no retry") << 0;
        QTest::newRow("default 2") << 2;
        QTest::newRow("4") << 4;
    }

    void timeOutsAreRetriedAsOften() {
        QFETCH(int, retries);
        SimLine line;
        QVERIFY(line.start({"--drop", "100"}));
        RtuMaster master(line.port, {9600, std::chrono::milliseconds(30), retries});
        const Outcome outcome = await(master, ReadReadings);
        QCOMPARE(outcome.status, Status::NoAnswer);
        QCOMPARE(outcome.attempts, retries + 1);
        QCOMPARE(master.counters().timeouts, retries + 1);
        QCOMPARE(master.counters().crcErrors, 0);
    }

    void exceptionIsNamedNotRetried() {
        SimLine line;
        QVERIFY(line.start({}));
        RtuMaster master(line.port, {9600, std::nullopt, 2});
        const Outcome outcome = await(master, {1, protocol::ReadHoldingRegisters, 0, 20, 0, 1});
        QCOMPARE(outcome.status, Status::Exception);
        QCOMPARE(outcome.exceptionCode, protocol::IllegalDataAddress);
        QCOMPARE(outcome.attempts, 1);
        // The next exchange is not derailed by it.
        QCOMPARE(await(master, ReadReadings).status, Status::Ok);
    }

    // The default suits a slow sensor at 2400 baud and stays short at 19200.
    void defaultTimeOutFollowsTheBaudRate_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");
        QTest::newRow("2400") << 2400 << 180 << 250;
        QTest::newRow("9600") << 9600 << 120 << 150;
        QTest::newRow("19200") << 19200 << 100 << 120;
    }

    void defaultTimeOutFollowsTheBaudRate() {
        QFETCH(int, baud);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);
        const auto timeout =
            responseTimeout(baud, protocol::RequestLength, expectedReplyLength(ReadReadings));
        QVERIFY2(timeout.count() >= atLeastMs && timeout.count() <= atMostMs,
                 qPrintable(QString::number(timeout.count())));
    }
};

QTEST_GUILESS_MAIN(TestRtuMaster)
#include "test_rtu_master.moc"
