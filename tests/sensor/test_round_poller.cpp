#include "modbus/line_open.h"
#include "sensor/round_poller.h"
#include "support/sim_sensor.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx;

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
            return sensor::PollLink{opened.line.get(), opened.master.get(), opened.endpointError};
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
};

QTEST_GUILESS_MAIN(TestRoundPoller)
#include "test_round_poller.moc"
