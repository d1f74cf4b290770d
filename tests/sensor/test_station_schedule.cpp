#include "sensor/station_schedule.h"

#include <QtTest>

using tlx::sensor::StationSchedule;

// Which station is asked when, round by round on a made-up clock: what a dead sensor costs its
// line, and that the live ones are asked every round.
class TestStationSchedule : public QObject {
    Q_OBJECT

private slots:
    void roundsAskWhoIsDue_data();
    void roundsAskWhoIsDue();
};

void TestStationSchedule::roundsAskWhoIsDue_data() {
    QTest::addColumn<bool>("backoff");
    QTest::addColumn<QList<int>>("stations");
    // Each round: "<ms since the start> <the stations that do not answer, or ->", and
    // "returned" when the line came back before it.
    QTest::addColumn<QStringList>("rounds");
    // Each round: the stations asked, "*" for once without retry behind the round's live
    // stations, "!" for once without retry in its place.
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("without back-off every station every round, with retries")
        << false << QList<int>{1, 2, 3} << QStringList{"0 2", "1000 2", "2000 2", "3000 2"}
        << QStringList{"1 2 3", "1 2 3", "1 2 3", "1 2 3"};
    // 1 s interval: the third failure waits 2 s, the fourth 4 s.
    QTest::newRow("a dead station: once per round, then once per back-off period")
        << true << QList<int>{1, 2, 3}
        << QStringList{"0 2",    "1000 2", "2000 2", "3000 2", "4000 2",
                       "5000 2", "6000 2", "7000 2", "8000 2"}
        << QStringList{"1 2 3", "1 2* 3", "1 2* 3", "1 3", "1 2* 3", "1 3", "1 3", "1 3", "1 2* 3"};
    QTest::newRow("two dead stations due together: one probe per round")
        << true << QList<int>{1, 2, 3}
        << QStringList{"0 1,3",    "1000 1,3", "2000 1,3", "3000 1,3", "4000 1,3",
                       "5000 1,3", "6000 1,3", "8000 1,3", "9000 1,3"}
        << QStringList{"1 2 3", "1* 2 3*", "1* 2 3*", "2", "1* 2", "2 3*", "2", "1* 2", "2 3*"};
    QTest::newRow("a station that answers again is asked with retries at once")
        << true << QList<int>{1, 2}
        << QStringList{"0 2", "1000 2", "2000 2", "3000 2", "4000 -", "5000 -", "6000 2"}
        << QStringList{"1 2", "1 2*", "1 2*", "1", "1 2*", "1 2", "1 2"};
    // Backed off before the line went away: its first round back asks them all, then back-off.
    QTest::newRow("a returned line asks every station in its first round")
        << true << QList<int>{1, 2, 3}
        << QStringList{"0 1,2,3",    "1000 1,2,3",       "2000 1,2,3",
                       "3000 1,2,3", "20000 - returned", "21000 -"}
        << QStringList{"1 2 3", "1* 2* 3*", "1* 2* 3*", "", "1! 2! 3!", "1 2 3"};
    QTest::newRow("stations still dead after the return are backed off again")
        << true << QList<int>{1, 2, 3}
        << QStringList{"0 1,2,3",     "1000 1,2,3", "2000 1,2,3", "20000 1,2,3 returned",
                       "21000 1,2,3", "22000 1,2,3"}
        << QStringList{"1 2 3", "1* 2* 3*", "1* 2* 3*", "1! 2! 3!", "", ""};
}

void TestStationSchedule::roundsAskWhoIsDue() {
    QFETCH(bool, backoff);
    QFETCH(QList<int>, stations);
    QFETCH(QStringList, rounds);
    QFETCH(QStringList, asked);

    StationSchedule schedule(stations, std::chrono::milliseconds(1000), backoff);
    const StationSchedule::TimePoint start{};
    QStringList got;
    for (const QString& round : rounds) {
        const QStringList parts = round.split(' ');
        const auto now = start + std::chrono::milliseconds(parts[0].toInt());
        QList<int> dead;
        for (const QString& station : parts[1].split(',', Qt::SkipEmptyParts))
            if (station != "-")
                dead.append(station.toInt());
        if (parts.value(2) == "returned")
            schedule.makeAllDue();
        QStringList turns;
        schedule.startRound();
        while (const auto turn = schedule.next(now)) {
            turns.append(QString::number(turn->station) +
                         (turn->once ? (turn->waits ? "*" : "!") : ""));
            schedule.record(*turn, !dead.contains(turn->station), now);
        }
        got.append(turns.join(' '));
    }
    QCOMPARE(got, asked);
}

QTEST_GUILESS_MAIN(TestStationSchedule)
#include "test_station_schedule.moc"
