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
#include <numeric>
#include <utility>

using namespace tlx;

QString numbersText(const QList<int>& numbers) {
    QStringList texts;
    for (const int number : numbers)
        texts << QString::number(number);
    return texts.join(',');
}

// Simulated sensors at the stations, and the round poller of their line; its engine at the
// time-out given and, unless set otherwise before start(), without retries (so that other
// submitters can share the line's queue), back-off or retries behind the live stations. The
// stations of each request on the wire are kept in sent, and where in sent each round began.
struct SharedLine {
    QTemporaryDir dir;
    test::SimSensor sensor;
    modbus::OpenedLine opened;
    std::unique_ptr<sensor::RoundPoller> poller;
    int retries = 0;
    bool backoff = false;
    bool retriesBehind = false;
    QList<int> mutes; // fall silent at toggleMute()
    QList<int> sent;
    QList<qsizetype> roundStarts;

    bool start(const QList<int>& stations, std::chrono::milliseconds interval,
               std::chrono::milliseconds timeout) {
        const QString link = dir.filePath("line");
        QStringList options{"--stations", numbersText(stations)};
        if (!mutes.isEmpty())
            options << "--mute-on-usr2" << numbersText(mutes);
        if (!sensor.start(link, options))
            return false;
        sensor::PollPlan plan;
        plan.interval = interval;
        plan.stations = stations;
        plan.backoff = backoff;
        plan.retriesBehind = retriesBehind;
        poller = std::make_unique<sensor::RoundPoller>(plan, [this, link, timeout] {
            opened = modbus::openLine(link, {9600, timeout, retries, {}}, {},
                                      modbus::Opening::InBackground);
            if (opened.line)
                opened.line->setTrace([this](line::Direction direction, const QByteArray& bytes) {
                    if (direction == line::Direction::Sent && !bytes.isEmpty())
                        sent << static_cast<quint8>(bytes[0]);
                });
            return sensor::PollLink{opened.line.get(), opened.queue.get(), opened.endpointError};
        });
        QObject::connect(poller.get(), &sensor::RoundPoller::roundStarted, poller.get(),
                         [this] { roundStarts << sent.size(); });
        return true;
    }

    // The stations asked in the round, in order, once it has ended.
    QList<int> round(qsizetype index) const {
        const qsizetype end = index + 1 < roundStarts.size() ? roundStarts[index + 1] : sent.size();
        return sent.mid(roundStarts[index], end - roundStarts[index]);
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

    // Stations that fall silent together, before the first round: that round asks every station
    // once, in order, before any retry, and the live ones answer in it; every later round reads
    // the live ones first, and the silent ones' polls end as time-outs, after their retries.
    void dyingStationsRetryBehindTheLiveOnes_data() {
        QTest::addColumn<QList<int>>("dying");
        QTest::addColumn<int>("retries");
        QTest::newRow("the last five of 30, one retry") << QList<int>{26, 27, 28, 29, 30} << 1;
        QTest::newRow("five among 30, two retries") << QList<int>{5, 10, 15, 20, 25} << 2;
    }

    void dyingStationsRetryBehindTheLiveOnes() {
        QFETCH(QList<int>, dying);
        QFETCH(int, retries);
        QList<int> stations;
        QList<int> live;
        for (int s = 1; s <= 30; ++s) {
            stations << s;
            if (!dying.contains(s))
                live << s;
        }
        SharedLine line;
        line.retries = retries;
        line.backoff = true;
        line.retriesBehind = true;
        line.mutes = dying;
        QVERIFY(line.start(stations, std::chrono::seconds(2), std::chrono::milliseconds(100)));
        QCOMPARE(line.sensor.toggleMute(), "silent " + numbersText(dying));
        QList<int> answeredFirst; // in the first round
        QHash<int, sensor::PollResult> firstPoll;
        connect(line.poller.get(), &sensor::RoundPoller::polled, this,
                [&](const sensor::StationPoll& poll) {
                    if (poll.result == sensor::PollResult::Ok && line.roundStarts.size() == 1)
                        answeredFirst << poll.station;
                    if (!firstPoll.contains(poll.station))
                        firstPoll.insert(poll.station, poll.result);
                });
        line.poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(dying.begin(), dying.end(), [&](int s) { return firstPoll.contains(s); }),
            20000);
        line.poller->halt();

        QCOMPARE(line.round(0).mid(0, stations.size()), stations);
        QCOMPARE(answeredFirst, live);
        for (qsizetype r = 1; r + 1 < line.roundStarts.size(); ++r)
            QCOMPARE(line.round(r).mid(0, live.size()), live);
        for (const int s : dying) {
            QCOMPARE(firstPoll.value(s), sensor::PollResult::Timeout);
            QCOMPARE(line.sent.count(s), 1 + retries);
        }
    }

    // A station that stops answering comes to its back-off after as many failed polls and
    // attempts as with its retries inline: 1 + retries attempts, then one, then one; the round
    // after its third failed poll does not ask it.
    void deadStationBacksOffAfterItsAttempts_data() {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QList<int>>("attempts"); // of each failed poll
        QTest::newRow("no retry") << 0 << QList<int>{1, 1, 1};
        QTest::newRow("one retry") << 1 << QList<int>{2, 1, 1};
        QTest::newRow("two retries") << 2 << QList<int>{3, 1, 1};
    }

    void deadStationBacksOffAfterItsAttempts() {
        QFETCH(int, retries);
        QFETCH(QList<int>, attempts);
        SharedLine line;
        line.retries = retries;
        line.backoff = true;
        line.retriesBehind = true;
        line.mutes = {2};
        QVERIFY(line.start({1, 2, 3}, std::chrono::seconds(1), std::chrono::milliseconds(100)));
        QCOMPARE(line.sensor.toggleMute(), QStringLiteral("silent 2"));
        QList<sensor::PollResult> results;
        QList<int> tries;
        qsizetype nextRound = -1; // the round after the third failed poll
        connect(line.poller.get(), &sensor::RoundPoller::polled, this,
                [&](const sensor::StationPoll& poll) {
                    if (poll.station != 2)
                        return;
                    results << poll.result;
                    tries << line.sent.count(2) - std::accumulate(tries.begin(), tries.end(), 0);
                    if (results.size() == 3)
                        nextRound = line.roundStarts.size();
                });
        line.poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(nextRound > 0 && line.roundStarts.size() > nextRound + 1, 15000);
        line.poller->halt();

        QCOMPARE(results.mid(0, 3), QList<sensor::PollResult>(3, sensor::PollResult::Timeout));
        QCOMPARE(tries.mid(0, 3), attempts);
        QCOMPARE(line.round(nextRound), (QList<int>{1, 3}));
    }

    // A retry that would push its round past the interval is asked in the next round, behind
    // that round's live stations; the station's poll ends there.
    void retryThatDoesNotFitGoesToTheNextRound() {
        SharedLine line;
        line.retries = 1;
        line.retriesBehind = true;
        line.mutes = {2};
        // A time-out and its hold take 200 ms: the retry cannot follow 1, 2, 3 and 4 within 400.
        QVERIFY(line.start({1, 2, 3, 4}, std::chrono::milliseconds(400),
                           std::chrono::milliseconds(100)));
        QCOMPARE(line.sensor.toggleMute(), QStringLiteral("silent 2"));
        QList<qsizetype> endedIn; // the round in which each poll of station 2 ended
        connect(line.poller.get(), &sensor::RoundPoller::polled, this,
                [&](const sensor::StationPoll& poll) {
                    if (poll.station == 2)
                        endedIn << line.roundStarts.size() - 1;
                });
        line.poller->start();
        QTRY_VERIFY_WITH_TIMEOUT(line.roundStarts.size() >= 3, 10000);
        line.poller->halt();

        QCOMPARE(line.round(0), (QList<int>{1, 2, 3, 4}));
        QCOMPARE(line.round(1), (QList<int>{1, 3, 4, 2}));
        QCOMPARE(endedIn.value(0, -1), 1);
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
