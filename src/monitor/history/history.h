#pragma once

#include "monitor/history/history_file.h"
#include "monitor/history/history_pause.h"
#include "monitor/history/minute_summary.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <limits>
#include <optional>
#include <vector>

namespace tlx::monitor::history {

// The readings of every configured station, kept in a SQLite file across restarts: every sample
// of the last day, one-minute minimum, mean and maximum up to the retention
// (history_retention.h). Fed by the board's stationChanged and written once a second in one
// transaction, on this thread, never while a poller waits. A station that stops answering leaves
// one gap mark, however long it stays silent, and the time the monitor was not running is a gap
// too, so that no line is drawn across either. A file that cannot be written pauses the history
// and it resumes by itself (history_pause.h).
class History : public QObject {
    Q_OBJECT
public:
    History(const StationBoard& board, const HistoryConfig& config, QObject* parent = nullptr);
    ~History() override;

    // The points later than `sinceMsecs` (all when empty), oldest first.
    QList<HistoryPoint> points(const QString& line, int station,
                               std::optional<qint64> sinceMsecs = {}) const;
    // Notes that a calibration parameter was written: in the file at once, while it is usable.
    void noteCalibration(const CalibrationNote& note);
    QList<CalibrationNote> calibrations(const QString& line, int station) const {
        return file_.calibrations(line, station);
    }
    // Another file or retention: what is waiting is written to the old file first.
    void reconfigure(const HistoryConfig& config);
    // Writes what is waiting now (the timer does so every second).
    void flush();
    // Deletes what is past its time, a bounded amount per station (the timer does so each minute).
    void prune(const QDateTime& now = QDateTime::currentDateTimeUtc());
    const QString& path() const { return file_.path(); }
    std::size_t pendingRows() const { return samples_.size() + minutes_.size(); }

private:
    struct Track {
        QString line;
        int station = 0;
        qint64 lastTime = std::numeric_limits<qint64>::min();
        bool lastWasGap = false;
        QDateTime lastReading; // the newest reading's time, to skip repeats
        MinuteSummary minute;
    };

    void record(const StationView& station);
    // The station's track by its place on the board, found once after each reload.
    Track& trackOf(const StationView& station);
    Track& track(const QString& line, int station);
    void append(Track& track, HistoryPoint point);
    void closeMinute(Track& track);

    HistoryConfig config_;
    HistoryFile file_;
    HistoryPause pause_{file_};
    const StationBoard& board_;
    QHash<StationKey, Track> tracks_;
    std::vector<Track*> byPosition_; // by the board's positions; emptied when tracks_ changes
    std::vector<HistoryRow> samples_;
    std::vector<HistoryRow> minutes_;
    QTimer flushTimer_;
    int ticks_ = 0;
    qint64 dropped_ = 0; // rows given up while paused, beyond what memory holds
};

} // namespace tlx::monitor::history
