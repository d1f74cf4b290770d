#pragma once

#include "monitor/monitor_config.h"
#include "monitor/station_view.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tlx::monitor {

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

// What the monitor knows of every configured station, in configuration order. The pollers write
// it; /metrics, the history, MQTT and the page read its views (station_view.h) and follow its
// signals. It lives on the main thread; the pollers' results reach it through its feed, in
// batches.
class StationBoard : public QObject {
    Q_OBJECT
public:
    explicit StationBoard(const MonitorConfig& config, QObject* parent = nullptr);

    // The stations of a new configuration, in its order: those of the lines in `keptLines` keep
    // their state and counters, every other one begins Waiting. Emits reconfigured.
    void reconfigure(const MonitorConfig& config, const QSet<QString>& keptLines);

    const QList<StationView>& stations() const { return stations_; }
    const StationView* find(const QString& line, int station) const;
    // Where a view the board handed out (stationChanged's) stands in stations(), without a
    // lookup; nothing for any other view.
    std::optional<qsizetype> positionOf(const StationView& view) const;
    const QList<LineView>& lines() const { return lines_; }
    // Counts the reconfigurations: what is cached by a station's position holds while it stays.
    quint64 generation() const { return generation_; }
    // Where the pollers post their results, from their own threads.
    BoardFeed& feed() { return feed_; }

    void recordReading(const QString& line, int station, const Reading& reading);
    void recordFailure(const QString& line, int station, PollResult result, const QDateTime& when);
    void recordOffsets(const QString& line, int station, const Offsets& offsets);
    // A client's write the sensor acknowledged (a calibration parameter or its address).
    void recordWrite(const QString& line, int station);
    // Every station of the line goes LineDown, or back to Waiting until its next poll.
    void setLineDown(const QString& line, bool down, const QDateTime& when);
    // The line opened (no round yet) or completed a round of that duration. Going down closes it.
    void recordLineState(const QString& line, std::optional<std::chrono::nanoseconds> lastRound);

signals:
    // After every change of a station: a poll's result, a line going down or up, new offsets.
    void stationChanged(const tlx::monitor::StationView& station);
    // After reconfigure: stations may have come, gone or begun again.
    void reconfigured();

private:
    StationView* findMutable(const QString& line, int station);

    BoardFeed feed_;
    QList<StationView> stations_;
    QHash<StationKey, qsizetype> index_; // position in stations_
    QList<LineView> lines_;
    quint64 generation_ = 0;
};

} // namespace tlx::monitor
