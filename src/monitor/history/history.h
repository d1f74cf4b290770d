#pragma once

#include "monitor/history/history_file.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <limits>
#include <optional>
#include <vector>

namespace tlx::monitor::history {

// The readings of every configured station, kept in a SQLite file across restarts: every sample
// of the last day, one-minute minimum, mean and maximum up to the retention. Fed by the board's
// stationChanged and written once a second in one transaction, on this thread, never while a
// poller waits. A station that stops answering leaves one gap mark, however long it stays silent,
// and the time the monitor was not running is a gap too, so that no line is drawn across either.
// A file that cannot be written pauses the history (one log line) and it resumes by itself; a
// file that is no database is moved aside and a new one begun.
class History : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::hours FullResolution{24};

    History(const StationBoard& board, const HistoryConfig& config, QObject* parent = nullptr);
    ~History() override;

    // The points later than `sinceMsecs` (all when empty), oldest first.
    QList<HistoryPoint> points(const QString& line, int station,
                               std::optional<qint64> sinceMsecs = {}) const;
    // Another file or retention: what is waiting is written to the old file first.
    void reconfigure(const HistoryConfig& config);
    // Writes what is waiting now (the timer does so every second).
    void flush();
    // Deletes what is past its time, a bounded amount per station (the timer does so each minute).
    void prune(const QDateTime& now = QDateTime::currentDateTimeUtc());
    const QString& path() const { return file_.path(); }
    std::size_t pendingRows() const { return samples_.size() + minutes_.size(); }

private:
    struct Minute {
        qint64 start = 0; // the minute's first millisecond; 0: empty
        qint64 firstTime = 0;
        int count = 0;
        qint16 temperatureMin = 0, temperatureMax = 0;
        quint16 humidityMin = 0, humidityMax = 0;
        qint64 temperatureSum = 0, humiditySum = 0;
    };
    struct Track {
        QString line;
        int station = 0;
        qint64 lastTime = std::numeric_limits<qint64>::min();
        bool lastWasGap = false;
        QDateTime lastReading; // the newest reading's time, to skip repeats
        Minute minute;
    };

    void record(const StationStatus& status);
    Track& track(const QString& line, int station);
    void append(Track& track, HistoryPoint point);
    void closeMinute(Track& track);
    void openFile();
    bool fileUsable(const HistoryFile::Result& result, const char* doing);
    void notePause(const QString& why);

    const StationBoard& board_;
    HistoryConfig config_;
    HistoryFile file_;
    QHash<QString, Track> tracks_; // "line/station"
    std::vector<HistoryRow> samples_;
    std::vector<HistoryRow> minutes_;
    QTimer flushTimer_;
    int ticks_ = 0;
    int retryInTicks_ = 0; // a paused history tries again when this reaches 0
    bool paused_ = false;
    qint64 dropped_ = 0; // rows given up while paused, beyond what memory holds
};

} // namespace tlx::monitor::history
