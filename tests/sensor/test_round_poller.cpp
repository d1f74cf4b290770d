#include "modbus/line_open.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"
#include "sensor/round_poller.h"
#include "support/sim_sensor.h"

#include <QElapsedTimer>

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <limits>
#include <memory>
#include <utility>

using namespace tlx;

// Simulated sensors at the stations, and the round poller of their line; its engine without
// retries, at the time-out given, so that other submitters can share the line's queue.
struct SharedLine {
    QTemporaryDir dir;
    test::SimSensor sensor;
    modbus::OpenedLine opened;
    std::unique_ptr<sensor::RoundPoller> poller;

    bool start(const QList<int>& stations, std::chrono::milliseconds interval,
               std::chrono::milliseconds timeout) {
        const QString link = dir.filePath("line");
        QStringList numbers;
        for (const int station : stations)
            numbers << QString::number(station);
        if (!sensor.start(link, {"--stations", numbers.join(',')}))
            return false;
        sensor::PollPlan plan;
        plan.interval = interval;
        plan.stations = stations;
        poller = std::make_unique<sensor::RoundPoller>(plan, [this, link, timeout] {
            opened =
                modbus::openLine(link, {9600, timeout, 0, {}}, {}, modbus::Opening::InBackground);
            return sensor::PollLink{opened.line.get(), opened.queue.get(), opened.endpointError};
        });
        return true;
    }
};

// The round poller of log and the monitor against simulated sensors on a pseudo-terminal.
class TestRoundPoller : public QObject {
    Q_OBJECT

private slots:
    // Every station backed off when the line went away (its sensors muted, then the simulator
    // killed): the line's first round once it is back asks all of them, at once.
    void returnedLineAsksEveryStationInItsFirstRound() {
        QTemporaryDir dir;
        const QString link = dir.filePath("line");
        QStringList numbers;
        QList<int> stations;
        for (int s = 1; s <= 10; ++s) {
            numbers << QString::number(s);
            stations << s;
        }
        const QStringList options{"--stations", numbers.join(','), "--mute-on-usr2",
                                  numbers.join(',')};
        test::SimSensor sensor;
        QVERIFY(sensor.start(link, options));

        modbus::OpenedLine opened;
        sensor::PollPlan plan;
        plan.interval = std::chrono::milliseconds(100);
        plan.stations = stations;
        plan.backoff = true;
        sensor::RoundPoller poller(plan, [&] {
            opened = modbus::openLine(link, {9600, std::chrono::milliseconds(20), 0, {}}, {},
                                      modbus::Opening::InBackground);
            return sensor::PollLink{opened.line.get(), opened.queue.get(), opened.endpointError};
        });
        QHash<int, int> failures; // in a row, as the schedule counts them
        QSet<int> answered;
        int roundsSinceOpened = 0;
        connect(&poller, &sensor::RoundPoller::polled, this, [&](const sensor::StationPoll& poll) {
            failures[poll.station] =
                poll.result == sensor::PollResult::Ok ? 0 : failures.value(poll.station) + 1;
            if (poll.result == sensor::PollResult::Ok && roundsSinceOpened == 0)
                answered.insert(poll.station);
        });
        QElapsedTimer sinceOpened;
        qint64 firstRoundMs = 0;
        connect(&poller, &sensor::RoundPoller::roundEnded, this, [&] {
            if (roundsSinceOpened++ == 0)
                firstRoundMs = sinceOpened.elapsed();
        });
        connect(&poller, &sensor::RoundPoller::opened, this, [&] {
            roundsSinceOpened = 0;
            answered.clear();
            sinceOpened.start();
        });
        poller.start();
        QCOMPARE(sensor.toggleMute(), "silent " + numbers.join(','));
        // Backed off: three failures in a row each.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(stations.begin(), stations.end(),
                                             [&](int s) { return failures.value(s) >= 3; }),
                                 10000);

        QSignalSpy lost(&poller, &sensor::RoundPoller::lost);
        sensor.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QSignalSpy reopened(&poller, &sensor::RoundPoller::opened);
        QVERIFY(sensor.start(link, options));
        QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(roundsSinceOpened > 0, 5000);
        QCOMPARE(answered.size(), stations.size());
        qInfo("every station answered %lld ms after the line opened again", firstRoundMs);
    }

    // Two lines on the shared beat, opened 100 ms apart: after their first rounds, each of
    // their rounds starts together, so one wake-up of their thread serves both.
    void linesOnTheSharedBeatStartTheirRoundsTogether() {
        QTemporaryDir dir;
        struct Polled {
            test::SimSensor sensor;
            modbus::OpenedLine opened;
            std::unique_ptr<sensor::RoundPoller> poller;
            QList<qint64> roundStarts; // ms since the test began, the first round left out
        };
        std::array<Polled, 2> lines;
        QElapsedTimer clock;
        clock.start();
        sensor::PollPlan plan;
        plan.interval = std::chrono::milliseconds(250);
        plan.stations = {1};
        plan.onSharedBeat = true;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Polled& polled = lines[i];
            const QString link = dir.filePath(QStringLiteral("line%1").arg(i));
            QVERIFY(polled.sensor.start(link, {"--stations", "1"}));
            polled.poller = std::make_unique<sensor::RoundPoller>(plan, [&polled, link] {
                polled.opened =
                    modbus::openLine(link, {9600, std::chrono::milliseconds(200), 0, {}}, {},
                                     modbus::Opening::InBackground);
                return sensor::PollLink{polled.opened.line.get(), polled.opened.queue.get(),
                                        polled.opened.endpointError};
            });
            int rounds = 0;
            connect(polled.poller.get(), &sensor::RoundPoller::polled, this,
                    [&polled, &clock, rounds](const sensor::StationPoll&) mutable {
                        if (rounds++ > 0)
                            polled.roundStarts.append(clock.elapsed());
                    });
        }
        lines[0].poller->start();
        QTest::qWait(100);
        lines[1].poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            lines[0].roundStarts.size() >= 4 && lines[1].roundStarts.size() >= 4, 10000);
        // The rounds both lines had: matched by the nearest start of the other line.
        for (qint64 start : lines[1].roundStarts.mid(0, 3)) {
            qint64 nearest = std::numeric_limits<qint64>::max();
            for (qint64 other : lines[0].roundStarts)
                nearest = std::min(nearest, std::abs(other - start));
            QVERIFY2(nearest < 50, qPrintable(QStringLiteral("%1 ms apart").arg(nearest)));
        }
    }

    // A request of another submitter, handed in while the round's second exchange is on the
    // wire, goes next: between that exchange and the third. The round still reads every station
    // and takes the busy line for no lost one.
    void anotherSubmitterTakesTheNextTurnInARound() {
        SharedLine line;
        QVERIFY(
            line.start({1, 2, 3, 4, 5}, std::chrono::seconds(10), std::chrono::milliseconds(200)));
        sensor::RoundPoller& poller = *line.poller;
        modbus::OpenedLine& opened = line.opened;
        QSignalSpy lost(&poller, &sensor::RoundPoller::lost);
        QSignalSpy roundEnded(&poller, &sensor::RoundPoller::roundEnded);
        QList<int> answered;
        std::unique_ptr<modbus::Submitter> other;
        qsizetype answeredBeforeOther = -1;
        connect(&poller, &sensor::RoundPoller::polled, this, [&](const sensor::StationPoll& poll) {
            if (poll.result == sensor::PollResult::Ok)
                answered << poll.station;
            if (answered.size() != 1 || other)
                return;
            other =
                std::make_unique<modbus::Submitter>(*opened.queue, modbus::Submitter::Turn::Next);
            connect(other.get(), &modbus::Submitter::finished, this,
                    [&](const modbus::Outcome& outcome) {
                        QCOMPARE(outcome.status, modbus::Status::Ok);
                        answeredBeforeOther = answered.size();
                    });
            // Once the round has handed in its next request.
            QTimer::singleShot(0, this, [&] {
                QVERIFY(opened.master->busy());
                QVERIFY(other->submit(protocol::registerRead(5, protocol::FirstParameter, 2)));
            });
        });
        poller.start();
        QTRY_COMPARE_WITH_TIMEOUT(roundEnded.size(), 1, 5000);
        QCOMPARE(answered, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(answeredBeforeOther, 2);
        QCOMPARE(lost.size(), 0);
        poller.halt();
    }

    // The sensor of station 3 moves to address 7 while the round's request for it waits at 3:
    // that request's silence says nothing of the sensor, and the round asks it at 7 at once.
    // No poll of station 3 fails.
    void movedSensorIsAskedAtItsNewAddress() {
        SharedLine line;
        QVERIFY(line.start({1, 3}, std::chrono::milliseconds(300), std::chrono::milliseconds(100)));
        sensor::RoundPoller& poller = *line.poller;
        modbus::OpenedLine& opened = line.opened;
        QList<sensor::PollResult> third;
        std::unique_ptr<modbus::Submitter> mover;
        bool moved = false;
        bool sent = false;
        connect(&poller, &sensor::RoundPoller::polled, this, [&](const sensor::StationPoll& poll) {
            if (poll.station == 3)
                third << poll.result;
            if (poll.station != 3 || mover)
                return;
            // The next round's poll of station 1 will be on the wire when this goes in.
            mover =
                std::make_unique<modbus::Submitter>(*opened.queue, modbus::Submitter::Turn::Next);
            connect(mover.get(), &modbus::Submitter::finished, this,
                    [&](const modbus::Outcome& outcome) {
                        QCOMPARE(outcome.status, modbus::Status::Ok);
                        poller.readdress(3, 7);
                        moved = true;
                    });
        });
        connect(&poller, &sensor::RoundPoller::roundStarted, this, [&] {
            if (mover && !sent)
                QTimer::singleShot(0, this, [&] {
                    if (!std::exchange(sent, true))
                        QVERIFY(mover->submit(protocol::addressChange(3, 7)));
                });
        });
        poller.start();
        QTRY_VERIFY_WITH_TIMEOUT(moved && third.size() >= 3, 5000);
        QCOMPARE(poller.addressOf(3), 7);
        QCOMPARE(third.count(sensor::PollResult::Ok), third.size());
        poller.halt();
    }
};

QTEST_GUILESS_MAIN(TestRoundPoller)
#include "test_round_poller.moc"
