#include "monitor/history/history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tlx::monitor;
using namespace tlx::monitor::history;

namespace {

const QDateTime Start = QDateTime::fromString("2026-12-13T10:00:00Z", Qt::ISODate);

MonitorConfig twoStations() {
    MonitorConfig config;
    LineConfig hall;
    hall.name = "hall";
    hall.stations = {{1, "Entrance", "Floor 1"}, {2, "Store", ""}};
    config.lines = {hall};
    return config;
}

// In °C and %RH, for the table's sake; the board holds hundredths.
Reading reading(double temperature, double humidity, int second) {
    return Reading{qRound(temperature * 100), qRound(humidity * 100), 100, Start.addSecs(second)};
}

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

// The history behind the page's chart in a real SQLite file, fed by the station board as the
// pollers write it.
class TestHistory : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    HistoryConfig config_;

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        config_ = HistoryConfig{dir_->filePath("state/history.sqlite"), std::chrono::hours(48)};
    }

    // A calibration written through the monitor stays noted beside the readings, across a
    // restart, with the word before where the sensor said it.
    void calibrationsAreNoted() {
        StationBoard board(twoStations());
        {
            History history(board, config_);
            history.noteCalibration(
                {"hall", 1, 1'800'000'000'000, 0x0A05, 0, 150, "10.4.0.7:5000"});
            history.noteCalibration(
                {"hall", 1, 1'800'000'060'000, 0x0A06, std::nullopt, 65336, "10.4.0.7:5001"});
        }
        History again(board, config_);
        const QList<CalibrationNote> notes = again.calibrations("hall", 1);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].reg, 0x0A05);
        QCOMPARE(notes[0].old, std::optional<quint16>(0));
        QCOMPARE(notes[0].value, 150);
        QCOMPARE(notes[0].client, "10.4.0.7:5000");
        QCOMPARE(notes[1].msecsSinceEpoch, 1'800'000'060'000);
        QVERIFY(!notes[1].old);
        QCOMPARE(notes[1].value, 65336);
        QVERIFY(again.calibrations("hall", 2).isEmpty());
    }

    // The same points while they wait for their batch and once written.
    void readingsAndOutagesBecomePointsAndGaps() {
        StationBoard board(twoStations());
        History history(board, config_);
        QVERIFY(history.points("hall", 1).isEmpty());

        board.recordReading("hall", 1, reading(21.5, 40.25, 1));
        board.recordOffsets("hall", 1, Offsets{50, 0, Start.addSecs(1)}); // same reading again
        board.recordReading("hall", 1, reading(-3.07, 0, 2));
        board.recordFailure("hall", 1, PollResult::Timeout, Start.addSecs(3));
        board.recordFailure("hall", 1, PollResult::Crc, Start.addSecs(4));
        board.setLineDown("hall", true, Start.addSecs(5));
        board.setLineDown("hall", false, Start.addSecs(6));
        board.recordReading("hall", 1, reading(21.6, 655.35, 7));
        board.setLineDown("hall", true, Start.addSecs(8));

        const QString one = "1:21.5/40.25 2:-3.07/0 3:gap(silent) 7:21.6/655.35 8:gap(line_down)";
        QCOMPARE(describe(history.points("hall", 1)), one);
        QCOMPARE(describe(history.points("hall", 2)), "5:gap(line_down)");
        history.flush();
        QCOMPARE(history.pendingRows(), 0u);
        QCOMPARE(describe(history.points("hall", 1)), one);
        QCOMPARE(describe(history.points("hall", 2)), "5:gap(line_down)");
        QVERIFY(history.points("hall", 3).isEmpty());
        QVERIFY(history.points("yard", 1).isEmpty());
    }

    // A reload that puts the stations at other places on the board: each reading still goes to
    // its own station's history, before and after.
    void reloadThatMovesStationsKeepsEachHistoryItsOwn() {
        StationBoard board(twoStations());
        History history(board, config_);
        board.recordReading("hall", 1, reading(21.5, 40, 1));
        board.recordReading("hall", 2, reading(18, 55, 1));

        MonitorConfig moved;
        LineConfig yard;
        yard.name = "yard";
        yard.stations = {{1, "Gate", ""}};
        LineConfig hall = twoStations().lines.first();
        std::swap(hall.stations[0], hall.stations[1]);
        moved.lines = {yard, hall};
        board.reconfigure(moved, {"hall"});
        board.recordReading("yard", 1, reading(4, 80, 2));
        board.recordReading("hall", 1, reading(21.6, 41, 2));
        board.recordReading("hall", 2, reading(18.1, 56, 2));
        history.flush();

        QCOMPARE(describe(history.points("hall", 1)), "1:21.5/40 2:21.6/41");
        QCOMPARE(describe(history.points("hall", 2)), "1:18/55 2:18.1/56");
        QCOMPARE(describe(history.points("yard", 1)), "2:4/80");
    }

    void clockSteppedBackKeepsTimesIncreasing() {
        StationBoard board(twoStations());
        History history(board, config_);
        board.recordReading("hall", 1, reading(20, 50, 10));
        board.recordReading("hall", 1, reading(21, 50, 5));
        history.flush();
        board.recordReading("hall", 1, reading(22, 50, 10));
        history.flush();
        const QList<HistoryPoint> points = history.points("hall", 1);
        QCOMPARE(points.size(), 3);
        QVERIFY(points[0].msecsSinceEpoch < points[1].msecsSinceEpoch);
        QVERIFY(points[1].msecsSinceEpoch < points[2].msecsSinceEpoch);
    }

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
        History history(board, config_);
        for (int second = 1; second <= 3; ++second) {
            board.recordReading("hall", 1, reading(20 + second, 50, second));
            if (second == 2)
                history.flush(); // some written, some waiting
        }
        QCOMPARE(describe(history.points("hall", 1, Start.toMSecsSinceEpoch() + sinceMsecs)),
                 expected);
    }

    // What was written before a stop is there after it, with the time the monitor was away
    // as a gap; what still waited is written when the monitor ends.
    void restartKeepsTheHistoryWithAGap() {
        {
            StationBoard board(twoStations());
            History history(board, config_);
            board.recordReading("hall", 1, reading(21, 50, 1));
            history.flush();
            board.recordReading("hall", 1, reading(22, 51, 2));
        }
        StationBoard board(twoStations());
        History history(board, config_);
        const QList<HistoryPoint> points = history.points("hall", 1);
        QCOMPARE(points.size(), 3);
        QCOMPARE(describe(points.mid(0, 2)), "1:21/50 2:22/51");
        QCOMPARE(points[2].gap, StationState::Waiting);
        QVERIFY(points[2].msecsSinceEpoch >= QDateTime::currentMSecsSinceEpoch() - 60'000);
        QVERIFY(history.points("hall", 2).isEmpty()); // nothing to break: no gap
    }

    // Every sample for a day, then minute means; a gap stays a gap at both resolutions; past
    // the retention nothing.
    void olderThanADayIsKeptAsMinutes() {
        StationBoard board(twoStations());
        History history(board, config_);
        const int hours = 26;
        for (int second = 0; second < hours * 3600; second += 10) {
            if (second == 3600) // an hour in: silent for a minute
                board.recordFailure("hall", 1, PollResult::Timeout, Start.addSecs(second));
            else if (second < 3600 || second > 3660)
                board.recordReading("hall", 1, reading(20 + (second / 10 % 6) * 0.1, 50, second));
        }
        history.flush();
        const int samples = hours * 360 - 6;
        QCOMPARE(history.points("hall", 1).size(), samples);

        history.prune(Start.addSecs(hours * 3600));
        const QList<HistoryPoint> points = history.points("hall", 1);
        // Two hours of minutes (the silent one a gap), then the samples of the last day.
        const int firstSample = 2 * 360 - 6;
        QCOMPARE(points.size(), 2 * 60 + (samples - firstSample));
        QCOMPARE(describe(points.mid(0, 2)), "0:20.25/50 60:20.25/50");
        QCOMPARE(describe(points.mid(59, 4)), "3540:20.25/50 3600:gap(silent) 3670:20.3/50 "
                                              "3720:20.25/50");
        QCOMPARE(points[120].msecsSinceEpoch, Start.addSecs(7200).toMSecsSinceEpoch());

        for (int run = 0; run < 2; ++run) // a bounded amount per run: 8 280 samples take two
            history.prune(Start.addSecs(3600 + 48 * 3600));
        QCOMPARE(describe(history.points("hall", 1).mid(0, 1)), "3600:gap(silent)");
        QCOMPARE(history.points("hall", 1).size(), 24 * 60 + 360);
    }

    // A file that is no database is moved aside, never deleted, and a new one begins.
    void corruptFileIsMovedAside() {
        QVERIFY(QDir().mkpath(QFileInfo(config_.path).path()));
        QFile garbage(config_.path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        const QByteArray junk = QByteArray("not a database, ").repeated(400);
        garbage.write(junk);
        garbage.close();

        StationBoard board(twoStations());
        History history(board, config_);
        board.recordReading("hall", 1, reading(21, 50, 1));
        history.flush();
        QCOMPARE(history.pendingRows(), 0u);
        QCOMPARE(describe(history.points("hall", 1)), "1:21/50");
        const QStringList aside = QDir(QFileInfo(config_.path).path())
                                      .entryList({"history.sqlite.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(config_.path).dir().filePath(aside[0]));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
    }

    // A folder that cannot be made pauses the history; the readings wait in memory and are
    // written once it can be.
    void unusableFolderPausesAndResumes() {
        QFile blocker(dir_->filePath("state"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        StationBoard board(twoStations());
        History history(board, config_);
        board.recordReading("hall", 1, reading(21, 50, 1));
        history.flush();
        QCOMPARE(history.pendingRows(), 1u);
        QCOMPARE(describe(history.points("hall", 1)), "1:21/50");

        QVERIFY(blocker.remove());
        for (int tick = 0; tick < 10 && history.pendingRows() > 0; ++tick)
            history.flush();
        QVERIFY(QFile::exists(config_.path));
        board.recordReading("hall", 1, reading(22, 50, 2));
        history.flush();
        QCOMPARE(history.pendingRows(), 0u);
        QCOMPARE(describe(history.points("hall", 1)), "1:21/50 2:22/50");
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
