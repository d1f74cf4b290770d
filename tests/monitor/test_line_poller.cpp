/*
 * Drives a started LinePoller over a simulated line and checks what it leaves on the StationBoard.
 * Each test gets a new simulator, then startPolling() builds the board, hands it to the poller and
 * starts polling. From there the tests act on the simulator alone, by muting station 2 or taking
 * the line away, and wait with QTRY macros, whose event loop lets polling go on, until the board's
 * views show the effect.
 */
#include "monitor/line_poller.h"
#include "monitor/station_board.h"
#include "support/sim_sensor.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tlx::monitor;

namespace {

// A null view counts as 0. The enum's numeric value is the index into the counters, so the result
// kinds must keep matching that array.
int count(const StationView* status, PollResult result) {
    return status == nullptr ? 0 : static_cast<int>(status->results[static_cast<int>(result)]);
}

} // namespace

// One line's poller against simulated sensors: readings and offsets on the board, a silent
// station tried less often without holding the others back, a vanished adapter reopened.
class TestLinePoller : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, so no counter or
    // back-off carries over from one test to the next.
    void init();
    void cleanup();
    void readingsAndOffsetsReachTheBoard();
    void silentStationBacksOffAndComesBack();
    void vanishedLineIsReopened();

private:
    LineConfig line() const;
    // The board of the line, with its poller started.
    void startPolling();

    std::unique_ptr<QTemporaryDir> dir_;
    QString link_;
    tlx::test::SimSensor sensor_;
    // Declared before the poller that is given a reference to it, so that destruction in reverse
    // order also ends the poller first.
    std::unique_ptr<StationBoard> board_;
    std::unique_ptr<LinePoller> poller_;
    // Kept as a member because the reopening test starts the simulator a second time with the same
    // stations and values. The readings are expected on the board in hundredths: -4.5 as -450 and
    // 40.25 as 4025.
    const QStringList simOptions_{"--stations",    "1,2",  "--mute-on-usr2", "2",
                                  "--temperature", "-4.5", "--humidity",     "40.25",
                                  "--illuminance", "321"};
};

void TestLinePoller::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    link_ = dir_->filePath("line");
    QVERIFY(sensor_.start(link_, simOptions_));
}

void TestLinePoller::cleanup() {
    // The poller goes first, while the board it reports to and the line it polls still exist.
    poller_.reset();
    board_.reset();
    sensor_.vanish();
}

void TestLinePoller::startPolling() {
    const MonitorConfig config{{line()}, {}, {}, {}};
    board_ = std::make_unique<StationBoard>(config);
    poller_ = std::make_unique<LinePoller>(config.lines[0], dir_->path(), *board_);
    poller_->start();
}

LineConfig TestLinePoller::line() const {
    LineConfig line;
    line.name = "a";
    line.endpoint = link_;
    line.interval = std::chrono::milliseconds(100);
    line.timeout = std::chrono::milliseconds(100);
    // Without retries, an unanswered exchange costs one 100 ms timeout.
    line.retries = 0;
    line.stations = {{1, "Office", "Floor 2"}, {2, {}, {}}};
    return line;
}

void TestLinePoller::readingsAndOffsetsReachTheBoard() {
    startPolling();
    const StationBoard& board = *board_;
    const StationView* one = board.find("a", 1);
    // Offsets are waited for along with the state because they are a separate optional,
    // dereferenced below.
    QTRY_VERIFY_WITH_TIMEOUT(one->state == StationState::Answering && one->offsets, 5000);
    QVERIFY(one->current);
    QCOMPARE(one->current->temperature, -450);
    QCOMPARE(one->current->humidity, 4025);
    QCOMPARE(one->current->illuminance, 321);
    QVERIFY(qAbs(one->current->time.secsTo(QDateTime::currentDateTimeUtc())) < 5);
    QCOMPARE(one->offsets->temperature, 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(board.find("a", 2)->state == StationState::Answering, 5000);
}

void TestLinePoller::silentStationBacksOffAndComesBack() {
    startPolling();
    const StationBoard& board = *board_;
    const StationView* one = board.find("a", 1);
    const StationView* two = board.find("a", 2);
    QTRY_VERIFY_WITH_TIMEOUT(two->state == StationState::Answering, 5000);

    QCOMPARE(sensor_.toggleMute(), "silent 2");
    QTRY_VERIFY_WITH_TIMEOUT(two->state == StationState::Silent, 5000);
    QVERIFY(!two->current);
    QVERIFY(two->lastGood);
    // 40 rounds of station 1: without the back-off station 2 would time out in each.
    const int okBefore = count(one, PollResult::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(count(one, PollResult::Ok) >= okBefore + 40, 20000);
    // The count runs from the start of the test, so the 8 also cover the timeouts that first made
    // the station Silent. One timeout a round would give about 40.
    QVERIFY2(count(two, PollResult::Timeout) <= 8,
             qPrintable(QString::number(count(two, PollResult::Timeout))));
    QCOMPARE(one->state, StationState::Answering);

    QCOMPARE(sensor_.toggleMute(), "answering 2");
    // Twice the usual wait, since a backed-off station is noticed only at its next, rarer attempt.
    QTRY_VERIFY_WITH_TIMEOUT(two->state == StationState::Answering, 10000);
    QVERIFY(two->current);
}

void TestLinePoller::vanishedLineIsReopened() {
    startPolling();
    const StationBoard& board = *board_;
    const StationView* one = board.find("a", 1);
    QTRY_VERIFY_WITH_TIMEOUT(one->state == StationState::Answering, 5000);

    sensor_.vanish();
    QTRY_VERIFY_WITH_TIMEOUT(one->state == StationState::LineDown, 5000);
    QVERIFY(!one->current);
    // Checked without waiting, so both stations have to go down together.
    QCOMPARE(board.find("a", 2)->state, StationState::LineDown);

    // The same link path is used again, and the running poller has to find the line there without
    // being restarted.
    QVERIFY(sensor_.start(link_, simOptions_));
    QTRY_VERIFY_WITH_TIMEOUT(one->state == StationState::Answering, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(board.find("a", 2)->state == StationState::Answering, 5000);
}

QTEST_GUILESS_MAIN(TestLinePoller)
#include "test_line_poller.moc"
