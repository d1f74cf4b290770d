#pragma once

#include "monitor/monitor_config.h"
#include "sensor/poll_result.h"
#include "sensor/values.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tlx::monitor {

using sensor::Offsets;
using sensor::PollResult;
using sensor::PollResultCount;
using sensor::pollResultName;
using sensor::Reading;

enum class StationState {
    Waiting,   // not polled yet since start
    Answering, // its last poll succeeded
    Silent,    // its last poll failed while the line was up
    LineDown,  // the line's adapter or connection is gone
};
const char* stationStateName(StationState state); // "waiting", "answering", "silent", "line_down"

// "line/station": one station among every line's, as the board, the history and its file key it.
QString stationKey(const QString& line, int station);

struct StationStatus {
    QString line;
    int station = 0;
    QString name;
    QString location;
    StationState state = StationState::Waiting;
    std::optional<Reading> current;  // set only while Answering: never a stale value
    std::optional<Reading> lastGood; // the last reading taken, whatever the state since
    QDateTime silentSince;           // UTC; set while Silent or LineDown
    std::optional<Offsets> offsets;  // as last read, with their time
    std::array<quint64, PollResultCount> results{}; // exchanges by PollResult
};

class StationBoard;

// The pollers' results on their way to the board, from any thread. They are applied on the
// board's thread together, a short while after the first of them: one wake-up of that thread per
// batch instead of one per reading, so that a building of lines costs the rest of the monitor
// little. Each result keeps its own time; the batch only delays when the board shows it.
class BoardFeed : public QObject {
    Q_OBJECT
public:
    using Update = std::function<void(StationBoard&)>;

    // Lives on the board's thread.
    BoardFeed(StationBoard& board, std::chrono::milliseconds delay);

    // Any thread. Updates are applied in the order they were posted.
    void post(Update update);
    // Applies what waits now (the board's thread), as before the board changes its stations.
    void flush();

private:
    StationBoard& board_;
    QTimer timer_;
    QMutex mutex_;
    std::vector<Update> pending_;
    bool due_ = false;
};

// A line's load, as its poller reports it.
struct LineStatus {
    QString name;
    std::chrono::milliseconds interval{};
    bool open = false;                                 // its port or connection is open, polled
    std::optional<std::chrono::nanoseconds> lastRound; // the last complete round, while open
};

// What the monitor knows of every configured station, in configuration order. The pollers write
// it; Prometheus, MQTT and the page read it and follow its signals. It lives on the main thread;
// the pollers' results reach it through its feed, in batches.
class StationBoard : public QObject {
    Q_OBJECT
public:
    explicit StationBoard(const MonitorConfig& config, QObject* parent = nullptr);

    // The stations of a new configuration, in its order: those of the lines in `keptLines` keep
    // their state and counters, every other one begins Waiting. Emits reconfigured.
    void reconfigure(const MonitorConfig& config, const QSet<QString>& keptLines);

    const QList<StationStatus>& stations() const { return stations_; }
    const StationStatus* find(const QString& line, int station) const;
    const QList<LineStatus>& lines() const { return lines_; }
    // Counts the reconfigurations: what is cached by a station's position holds while it stays.
    quint64 generation() const { return generation_; }
    // Where the pollers post their results, from their own threads.
    BoardFeed& feed() { return feed_; }

    void recordReading(const QString& line, int station, const Reading& reading);
    void recordFailure(const QString& line, int station, PollResult result, const QDateTime& when);
    void recordOffsets(const QString& line, int station, const Offsets& offsets);
    // Every station of the line goes LineDown, or back to Waiting until its next poll.
    void setLineDown(const QString& line, bool down, const QDateTime& when);
    // The line opened (no round yet) or completed a round of that duration. Going down closes it.
    void recordLineState(const QString& line, std::optional<std::chrono::nanoseconds> lastRound);

signals:
    // After every change of a station: a poll's result, a line going down or up, new offsets.
    void stationChanged(const tlx::monitor::StationStatus& status);
    // After reconfigure: stations may have come, gone or begun again.
    void reconfigured();

private:
    StationStatus* findMutable(const QString& line, int station);

    BoardFeed feed_;
    QList<StationStatus> stations_;
    QHash<QString, qsizetype> index_; // "line/station" -> position in stations_
    QList<LineStatus> lines_;
    quint64 generation_ = 0;
};

} // namespace tlx::monitor
