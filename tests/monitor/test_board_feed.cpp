#include "monitor/station_board.h"

#include <QThread>
#include <QtTest>

using namespace tlx::monitor;

// The pollers' results reach the board from their threads in batches: in the order they were
// taken, on the board's thread, and never applied to stations of a configuration they did not
// come from.
class TestBoardFeed : public QObject {
    Q_OBJECT

private slots:
    void resultsFromAnotherThreadArriveInOrderTogether();
    void pendingResultsBelongToTheStationsAsTheyWere();
};

namespace {

MonitorConfig configOf(const QList<QPair<QString, int>>& lines) {
    MonitorConfig config;
    for (const auto& [name, stations] : lines) {
        LineConfig line;
        line.name = name;
        line.endpoint = "/dev/null";
        line.interval = std::chrono::milliseconds(1000);
        for (int s = 1; s <= stations; ++s)
            line.stations.append({s, {}, {}});
        config.lines.append(line);
    }
    return config;
}

Reading readingOf(int celsius) {
    return {celsius * 100, 4000, 100, QDateTime::currentDateTimeUtc()};
}

} // namespace

void TestBoardFeed::resultsFromAnotherThreadArriveInOrderTogether() {
    StationBoard board(configOf({{"a", 2}}));
    QList<QThread*> seenOn;
    QList<int> seen;
    connect(&board, &StationBoard::stationChanged, this, [&](const StationView& status) {
        seenOn.append(QThread::currentThread());
        if (status.station == 1 && status.current)
            seen.append(status.current->temperature);
    });

    std::unique_ptr<QThread> poller(QThread::create([&] {
        for (int i = 1; i <= 50; ++i)
            board.feed().post([i](StationBoard& b) { b.recordReading("a", 1, readingOf(i)); });
        board.feed().post([](StationBoard& b) {
            b.recordFailure("a", 2, PollResult::Timeout, QDateTime::currentDateTimeUtc());
        });
    }));
    poller->start();
    QVERIFY(poller->wait(5000));
    // Nothing is applied from the poller's thread itself.
    QVERIFY(seen.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 50, 5000);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(seen[i], (i + 1) * 100);
    QCOMPARE(board.find("a", 1)->current->temperature, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(board.find("a", 2)->state, StationState::Silent, 5000);
    for (QThread* thread : seenOn)
        QCOMPARE(thread, QThread::currentThread());
}

void TestBoardFeed::pendingResultsBelongToTheStationsAsTheyWere() {
    StationBoard board(configOf({{"a", 1}, {"b", 1}}));
    board.feed().post([](StationBoard& b) { b.recordReading("a", 1, readingOf(21)); });
    board.feed().post([](StationBoard& b) { b.recordReading("b", 1, readingOf(22)); });

    // Line a is kept, line b begins again: b's pending reading came from the line as it was.
    board.reconfigure(configOf({{"a", 1}, {"b", 1}}), {"a"});
    QCOMPARE(board.find("a", 1)->state, StationState::Answering);
    QCOMPARE(board.find("a", 1)->current->temperature, 2100);
    QCOMPARE(board.find("b", 1)->state, StationState::Waiting);
    QVERIFY(!board.find("b", 1)->current);

    // The batch's timer finds nothing left to apply again.
    QTest::qWait(300);
    QCOMPARE(board.find("b", 1)->state, StationState::Waiting);
}

QTEST_GUILESS_MAIN(TestBoardFeed)
#include "test_board_feed.moc"
