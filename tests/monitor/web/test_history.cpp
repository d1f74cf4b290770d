/*
 * Feeds a StationBoard with readings, failures and line states, and checks which points the
 * History listening to it keeps. History is never written to directly: each test builds the board
 * first, then the history on it, records through the board and reads back with points().
 * describe() turns the points into one short line of text, so a whole sequence is compared at
 * once.
 */
#include "monitor/web/history.h"

#include <QTest>

using namespace tlx::monitor;
using namespace tlx::monitor::web;

namespace {

// A fixed start makes the times independent of the clock; the tests count in seconds from here.
const QDateTime Start = QDateTime::fromString("2026-12-13T10:00:00Z", Qt::ISODate);

MonitorConfig twoStations() {
    MonitorConfig config;
    LineConfig hall;
    hall.name = "hall";
    hall.stations = {{1, "Entrance", "Floor 1"}, {2, "Store", ""}};
    config.lines = {hall};
    return config;
}

Reading reading(double temperature, double humidity, int second) {
    return Reading{temperature, humidity, 100, Start.addSecs(second)};
}

// Points hold hundredths, so a temperature of 2150 one second after Start prints as "1:21.5/40.25"
// with a humidity of 4025. A gap prints its state's name instead of values.
QString describe(const QList<HistoryPoint>& points) {
    QStringList parts;
    for (const HistoryPoint& p : points) {
        const qint64 second = (p.msecsSinceEpoch - Start.toMSecsSinceEpoch()) / 1000;
        parts << (p.gap ? QStringLiteral("%1:gap(%2)").arg(second).arg(stationStateName(*p.gap))
                        : QStringLiteral("%1:%2/%3")
                              .arg(second)
                              .arg(p.temperature / 100.0)
                              .arg(p.humidity / 100.0));
    }
    return parts.join(' ');
}

} // namespace

// The rings behind the page's chart, fed by the station board as the pollers write it.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void readingsAndOutagesBecomePointsAndGaps() {
        StationBoard board(twoStations());
        History history(board, 100, Start);
        QVERIFY(history.points("hall", 1).isEmpty());
        // Nothing is reserved for a station before its first point.
        QCOMPARE(history.allocatedBytes(), 0);

        board.recordReading("hall", 1, reading(21.5, 40.25, 1));
        board.recordOffsets("hall", 1, Offsets{0.5, 0, Start.addSecs(1)}); // same reading again
        board.recordReading("hall", 1, reading(-3.07, 0, 2));
        // The first failure opens the gap at second 3. The failure at 4, the line going down at 5
        // and coming back at 6 add nothing, since the station is already in a gap until the
        // reading at 7.
        board.recordFailure("hall", 1, PollResult::Timeout, Start.addSecs(3));
        board.recordFailure("hall", 1, PollResult::Crc, Start.addSecs(4));
        board.setLineDown("hall", true, Start.addSecs(5));
        board.setLineDown("hall", false, Start.addSecs(6));
        // 655.35 is 65535 hundredths, the most an unsigned 16-bit number holds; with -3.07 above,
        // both ends of the stored form are tried.
        board.recordReading("hall", 1, reading(21.6, 655.35, 7));
        board.setLineDown("hall", true, Start.addSecs(8));

        QCOMPARE(describe(history.points("hall", 1)),
                 "1:21.5/40.25 2:-3.07/0 3:gap(silent) 7:21.6/655.35 8:gap(line_down)");
        // Station 2 never answered, so the first line failure opens its gap and the second, at 8,
        // finds it still open.
        QCOMPARE(describe(history.points("hall", 2)), "5:gap(line_down)");
        QVERIFY(history.points("hall", 3).isEmpty());
        QVERIFY(history.points("yard", 1).isEmpty());
    }

    void fullRingKeepsTheNewestInOrder() {
        StationBoard board(twoStations());
        History history(board, 5, Start);
        for (int second = 1; second <= 8; ++second)
            board.recordReading("hall", 1, reading(20 + second, 50, second));
        // Five places for eight readings: 1 to 3 are overwritten, and the rest must come out
        // oldest first although the ring has wrapped.
        QCOMPARE(describe(history.points("hall", 1)), "4:24/50 5:25/50 6:26/50 7:27/50 8:28/50");
    }

    void clockSteppedBackKeepsTimesIncreasing() {
        StationBoard board(twoStations());
        History history(board, 10, Start);
        board.recordReading("hall", 1, reading(20, 50, 10));
        // Five seconds earlier than the reading before. It must be kept and still get a later time
        // than its predecessor; the exact time is left open.
        board.recordReading("hall", 1, reading(21, 50, 5));
        board.recordReading("hall", 1, reading(22, 50, 10));
        const QList<HistoryPoint> points = history.points("hall", 1);
        QCOMPARE(points.size(), 3);
        QVERIFY(points[0].msecsSinceEpoch < points[1].msecsSinceEpoch);
        QVERIFY(points[1].msecsSinceEpoch < points[2].msecsSinceEpoch);
    }

    // The bound is exclusive: 999 ms still gives the point at 1000 ms, while 1000 ms leaves it
    // out. A client can thus pass the time of its newest point and get no duplicate.
    void sinceGivesWhatIsLater_data() {
        QTest::addColumn<qint64>("sinceMsecs"); // from Start
        QTest::addColumn<QString>("expected");
        QTest::newRow("before the history began") << qint64(-3600'000) << "1:21/50 2:22/50 3:23/50";
        QTest::newRow("before the first") << qint64(999) << "1:21/50 2:22/50 3:23/50";
        QTest::newRow("at the first") << qint64(1000) << "2:22/50 3:23/50";
        QTest::newRow("between") << qint64(2500) << "3:23/50";
        QTest::newRow("at the newest") << qint64(3000) << "";
        QTest::newRow("in the future") << qint64(86400'000) << "";
    }
    void sinceGivesWhatIsLater() {
        QFETCH(qint64, sinceMsecs);
        QFETCH(QString, expected);
        StationBoard board(twoStations());
        History history(board, 10, Start);
        for (int second = 1; second <= 3; ++second)
            board.recordReading("hall", 1, reading(20 + second, 50, second));
        QCOMPARE(describe(history.points("hall", 1, Start.toMSecsSinceEpoch() + sinceMsecs)),
                 expected);
    }

    // 24 h at 1 s in 8 bytes a sample, and no spare room once full.
    void fullDayTakesEightBytesASample() {
        StationBoard board(twoStations());
        History history(board, History::DefaultCapacity, Start);
        // Ten readings more than fit make the ring wrap, so growth past its capacity would show in
        // the size below.
        for (int second = 0; second < History::DefaultCapacity + 10; ++second)
            board.recordReading("hall", 1, reading(21, 50, second));
        QCOMPARE(history.points("hall", 1).size(), History::DefaultCapacity);
        // 691200 bytes for one station; station 2 has no points and must add nothing.
        QCOMPARE(history.allocatedBytes(), 86400 * 8);
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
