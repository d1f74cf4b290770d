#include "line/line.h"
#include "modbus/line_timing.h"
#include "modbus/rtu_master.h"
#include "protocol/frame.h"
#include "protocol/protocol.h"
#include "support/sim_sensor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx;
using namespace tlx::modbus;

// How many of the 20 readings must succeed in a row of the fault table: all 20, at least one, or
// none.
enum class Readings { All, Some, None };
// Lets the enum travel through the test table as a QVariant; it has to stand at global scope,
// after the enum.
Q_DECLARE_METATYPE(Readings)

namespace {

// The simulated sensor's readings: 21.50 °C, 40.00 %Rh, 321 lx.
const QStringList SensorValues{"--temperature", "21.5", "--humidity", "40", "--illuminance", "321"};
// SensorValues as register words: temperature and humidity in hundredths, so 21.5 becomes 2150 and
// 40 becomes 4000, illuminance as it is. Change both lists together.
const QList<quint16> ReadingWords{2150, 4000, 321};
const protocol::Request ReadReadings =
    protocol::registerRead(1, protocol::Temperature, protocol::ReadingCount);

// The master on a fresh simulated sensor with the given options.
struct SimLine {
    // Members are destroyed in reverse order: the port goes first, then the sensor, and the
    // directory holding the link last.
    QTemporaryDir dir;
    test::SimSensor sensor;
    std::unique_ptr<line::Line> port;

    bool start(const QStringList& options) {
        const QString link = dir.filePath("com1");
        line::Endpoint endpoint;
        endpoint.device = link;
        // This only constructs the line. It is opened after the sensor has started on the link,
        // and not at all if that start fails.
        port = std::make_unique<line::Line>(endpoint, line::LineSettings{});
        return sensor.start(link, SensorValues + options) && port->open();
    }
};

// Submits one request and runs the event loop until its outcome arrives. The last field tells the
// two failures here apart: 0 when submit refused the request, -1 when no signal came within 10 s.
// Neither passes a check for at least one attempt.
Outcome await(RtuMaster& master, const protocol::Request& request) {
    // The spy is connected before submit, so a signal emitted during that call is caught too.
    QSignalSpy spy(&master, &RtuMaster::finished);
    if (!master.submit(request))
        return {Status::PortLost, {}, 0, 0};
    // wait() returns true only for a further signal, so it is skipped when the outcome is already
    // there.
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
        QTest::addColumn<Readings>("readings");
        QTest::newRow("clean") << QStringList{} << Readings::All;
        QTest::newRow("30% corrupted") << QStringList{"--corrupt", "30"} << Readings::Some;
        QTest::newRow("30% dropped") << QStringList{"--drop", "30"} << Readings::Some;
        QTest::newRow("30% late by 300 ms")
            << QStringList{"--late", "30", "--late-ms", "300"} << Readings::Some;
        // Each reply comes after its time-out (122 ms) but well within the hold that follows it.
        QTest::newRow("every reply late by 160 ms")
            << QStringList{"--late", "100", "--late-ms", "160"} << Readings::None;
        QTest::newRow("one byte at a time") << QStringList{"--split"} << Readings::All;
        QTest::newRow("noise every 7 ms") << QStringList{"--noise-every", "7"} << Readings::All;
        // Never silent for a frame gap: each request still goes out, a time-out later at most.
        QTest::newRow("noise every 2 ms") << QStringList{"--noise-every", "2"} << Readings::All;
    }

    void faultyLineNeverGivesAWrongReading() {
        QFETCH(QStringList, fault);
        QFETCH(Readings, readings);
        SimLine line;
        QVERIFY(line.start(fault + QStringList{"--seed", "7"}));
        // Two retries allow three attempts per reading, hence the range 1 to 3 checked below. The
        // time-out is left to the default.
        RtuMaster master(*line.port, {9600, std::nullopt, 2, std::nullopt});

        int good = 0;
        int attempts = 0;
        constexpr int Transactions = 20;
        for (int i = 0; i < Transactions; ++i) {
            const Outcome outcome = await(master, ReadReadings);
            QVERIFY(outcome.attempts >= 1 && outcome.attempts <= 3);
            attempts += outcome.attempts;
            if (outcome.status == Status::Ok) {
                QCOMPARE(protocol::registerWords(outcome.reply), ReadingWords);
                ++good;
            } else {
                QVERIFY2(outcome.status == Status::NoAnswer || outcome.status == Status::BadCrc,
                         qPrintable(QString::number(int(outcome.status))));
                QVERIFY(outcome.reply.isEmpty());
            }
        }
        // The counters run for the master's lifetime, so they match the local sums only because
        // this master is new. A reading that succeeds on its third attempt adds 3 to attempts and
        // 1 to good, which leaves 2 failures; one that gives up after three leaves 3.
        const Counters& c = master.counters();
        QCOMPARE(c.attempts, attempts);
        // Every attempt but the last of a reading failed by time-out or CRC.
        QCOMPARE(c.timeouts + c.crcErrors, attempts - good);
        switch (readings) {
        case Readings::All:
            QCOMPARE(good, Transactions);
            break;
        case Readings::Some:
            // At least one failed attempt is required as well, otherwise the row would pass
            // without its fault ever having struck.
            QVERIFY(good > 0 && c.timeouts + c.crcErrors > 0);
            break;
        case Readings::None:
            QCOMPARE(good, 0);
            break;
        }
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
        // With every reply dropped each attempt runs to its time-out, so a fixed 30 ms replaces
        // the longer default.
        RtuMaster master(*line.port, {9600, std::chrono::milliseconds(30), retries, std::nullopt});
        const Outcome outcome = await(master, ReadReadings);
        QCOMPARE(outcome.status, Status::NoAnswer);
        QCOMPARE(outcome.attempts, retries + 1);
        QCOMPARE(master.counters().timeouts, retries + 1);
        QCOMPARE(master.counters().crcErrors, 0);
    }

    // Each request submitted from the finished() of the one before takes its response timer over.
    // That timer fires first, about 150 ms into the next request's time-out of 300 ms, and the
    // request still gets its whole time-out: a late reply is taken, a missing one times out.
    void requestSubmittedFromFinishedKeepsItsWholeTimeOut_data() {
        QTest::addColumn<QList<int>>("stations");
        QTest::addColumn<QList<Status>>("statuses");
        QTest::newRow("every reply 150 ms late")
            << QList<int>{1, 1, 1, 1} << QList<Status>(4, Status::Ok);
        QTest::newRow("then a station that never answers")
            << QList<int>{1, 2} << QList<Status>{Status::Ok, Status::NoAnswer};
    }

    void requestSubmittedFromFinishedKeepsItsWholeTimeOut() {
        QFETCH(QList<int>, stations);
        QFETCH(QList<Status>, statuses);
        SimLine line;
        QVERIFY(line.start({"--late", "100", "--late-ms", "150"}));
        constexpr std::chrono::milliseconds Timeout(300);
        RtuMaster master(*line.port, {9600, Timeout, 0, std::nullopt});
        QList<Status> ended;
        QElapsedTimer sinceSubmit;
        auto submitNext = [&] {
            sinceSubmit.start();
            const auto station = static_cast<quint8>(stations.at(ended.size()));
            return master.submit(
                protocol::registerRead(station, protocol::Temperature, protocol::ReadingCount));
        };
        connect(&master, &RtuMaster::finished, &master, [&](const Outcome& outcome) {
            if (outcome.status == Status::NoAnswer)
                QVERIFY(sinceSubmit.elapsed() >= Timeout.count());
            ended.append(outcome.status);
            if (ended.size() < stations.size())
                submitNext();
        });
        QVERIFY(submitNext());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), stations.size(), 10000);
        QCOMPARE(ended, statuses);
    }

    void exceptionIsNamedNotRetried() {
        SimLine line;
        QVERIFY(line.start({}));
        RtuMaster master(*line.port, {9600, std::nullopt, 2, std::nullopt});
        // An exception reply is a valid answer from the sensor, so it ends the transaction at the
        // first attempt although two retries are allowed.
        const Outcome outcome = await(master, protocol::registerRead(1, 20, 1));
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
        // The 122 ms named in the fault table lies in this range, and the 160 ms delay there lies
        // above it. A longer default could let those late replies arrive in time.
        QTest::newRow("9600") << 9600 << 120 << 150;
        QTest::newRow("19200") << 19200 << 100 << 120;
    }

    void defaultTimeOutFollowsTheBaudRate() {
        QFETCH(int, baud);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);
        // The lengths of both request and reply go in, since both frames take time on the wire and
        // more of it at a lower baud rate.
        const auto timeout = responseTimeout(line::serialTiming(baud), protocol::RequestLength,
                                             ReadReadings.reply.length);
        QVERIFY2(timeout.count() >= atLeastMs && timeout.count() <= atMostMs,
                 qPrintable(QString::number(timeout.count())));
    }
};

QTEST_GUILESS_MAIN(TestRtuMaster)
#include "test_rtu_master.moc"
