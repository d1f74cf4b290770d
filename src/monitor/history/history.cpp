/*
 * Turns the board's changes into rows and hands them to the file in batches. record() finds the
 * station's track and passes a new reading or gap to append(), which queues the sample and feeds
 * the running minute, whose summary closeMinute() queues. flush() empties both queues only after
 * the file has taken them. Between calls the tracks carry what append() and record() go by: the
 * newest time and whether that point was a gap.
 */
#include "monitor/history/history.h"

#include "monitor/history/history_retention.h"
#include "monitor/service_log.h"

#include <algorithm>

namespace tlx::monitor::history {

namespace {

// While the file cannot be written, readings wait in memory up to this many rows (about 20 MiB).
constexpr std::size_t MaxPendingRows = 500'000;

HistoryPoint gapAt(qint64 msecs, StationState state) {
    HistoryPoint point;
    point.msecsSinceEpoch = msecs;
    point.gap = state;
    return point;
}

} // namespace

History::History(const StationBoard& board, const HistoryConfig& config, QObject* parent)
    : QObject(parent), config_(config),
      file_(config.path.isEmpty() ? historyDefaultPath() : config.path), board_(board) {
    // The open applies this size, so it comes first; the open in turn precedes the tracks, which
    // ask the file for each station's newest point.
    file_.cachePagesFor(board.stations().size());
    pause_.open();
    // The time the monitor was not running is a gap: no line is drawn across it.
    for (const StationView& station : board.stations())
        track(station.line, station.station);
    connect(&board, &StationBoard::stationChanged, this, &History::record);
    connect(&board, &StationBoard::reconfigured, this, [this] {
        // A station may now stand at another position. The tracks themselves stay, and with them
        // each newest time.
        byPosition_.clear();
        file_.cachePagesFor(board_.stations().size());
    });
    flushTimer_.setInterval(1000);
    connect(&flushTimer_, &QTimer::timeout, this, [this] {
        flush();
        if (++ticks_ % FlushesPerPrune == 0)
            prune();
    });
    flushTimer_.start();
}

History::~History() {
    // The unfinished minutes are queued first, or the last flush would leave them out.
    for (Track& track : tracks_)
        closeMinute(track);
    pause_.retryNow(); // a paused history tries once more before the monitor ends
    flush();
}

// A known position on the board leads straight to the track without building a key; a station with
// no position there is looked up by line and number.
History::Track& History::trackOf(const StationView& station) {
    const std::optional<qsizetype> position = board_.positionOf(station);
    if (!position)
        return track(station.line, station.station);
    const auto at = static_cast<std::size_t>(*position);
    const auto size = static_cast<std::size_t>(board_.stations().size());
    byPosition_.resize(size, nullptr);
    if (Track* known = byPosition_[at])
        return *known;
    Track& found = track(station.line, station.station);
    byPosition_.resize(size, nullptr); // emptied if the track was new
    byPosition_[at] = &found;
    return found;
}

History::Track& History::track(const QString& line, int station) {
    const StationKey key = stationKey(line, station);
    if (const auto it = tracks_.find(key); it != tracks_.end())
        return *it;
    // A new entry may move the others: their places are found again.
    byPosition_.clear();
    Track& made = tracks_[key];
    made.line = line;
    made.station = station;
    // The history goes on from the file's newest point. Its time is the floor for new ones, and if
    // it was a reading, a Waiting gap follows it now; after a gap no second mark is added.
    if (const auto newest = file_.newest(line, station)) {
        made.lastTime = newest->msecs;
        made.lastWasGap = newest->gap;
        if (!made.lastWasGap)
            append(made, gapAt(QDateTime::currentMSecsSinceEpoch(), StationState::Waiting));
    }
    return made;
}

void History::record(const StationView& station) {
    Track& track = trackOf(station);
    if (station.current) {
        const Reading& reading = *station.current;
        if (reading.time == track.lastReading) // a change of offsets, not a new reading
            return;
        track.lastReading = reading.time;
        HistoryPoint point;
        point.msecsSinceEpoch = reading.time.toMSecsSinceEpoch();
        // Both are words of the sensor: they fit as they are.
        point.temperature = qint16(reading.temperature);
        point.humidity = quint16(reading.humidity);
        append(track, point);
    } else if (station.outage() && !track.lastWasGap) {
        // The gap is set where the silence began, not where it was noticed. Later outage signals
        // find lastWasGap set and add nothing until a reading clears it.
        const QDateTime since =
            station.silentSince.isValid() ? station.silentSince : QDateTime::currentDateTimeUtc();
        append(track, gapAt(since.toMSecsSinceEpoch(), station.state));
    }
}

void History::append(Track& track, HistoryPoint point) {
    // A clock stepped back never reorders the history: the point goes just after the newest.
    point.msecsSinceEpoch = std::max(point.msecsSinceEpoch, track.lastTime + 1);
    // Example: with lastTime 5000, a point stamped 4200 is stored at 5001, and one stamped 5300
    // keeps its time. Rising times also keep the key (station, time) unique, where a repeat would
    // replace a row.
    track.lastTime = point.msecsSinceEpoch;
    track.lastWasGap = point.gap.has_value();
    samples_.push_back(HistoryRow{track.line, track.station, point, 0, 0, 0, 0});
    if (point.gap) {
        // Ends the running minute at the gap, so that no summary mixes readings from both sides of
        // it.
        closeMinute(track);
        minutes_.push_back(HistoryRow{track.line, track.station, point, 0, 0, 0, 0});
    } else {
        if (track.minute.endsBefore(point))
            closeMinute(track);
        track.minute.add(point);
    }
    if (pendingRows() > MaxPendingRows) {
        // Erasing at the front of a vector moves everything behind it, so half the samples go at
        // once; the summaries stay. Example: 495,000 samples and 5,001 summaries make 500,001
        // rows, and 247,500 samples go.
        const std::size_t drop = samples_.size() / 2;
        samples_.erase(samples_.begin(), samples_.begin() + qsizetype(drop));
        dropped_ += qint64(drop);
    }
}

void History::closeMinute(Track& track) {
    if (std::optional<HistoryRow> row = track.minute.close(track.line, track.station))
        minutes_.push_back(*row);
}

void History::noteCalibration(const CalibrationNote& note) {
    if (!file_.isOpen() || pause_.paused())
        return;
    pause_.usable(file_.noteCalibration(note), "note a calibration");
}

void History::flush() {
    if (!pause_.due())
        return;
    if (!file_.isOpen()) {
        pause_.open();
        if (!file_.isOpen())
            return;
    }
    if (samples_.empty() && minutes_.empty())
        return;
    // On a failure both queues stay as they are. write() keeps all rows or none, so the same rows
    // can be given again.
    if (!pause_.usable(file_.write(samples_, minutes_), "write"))
        return;
    if (dropped_ > 0) {
        logLine(QStringLiteral("history: %1 reading(s) taken while paused were not kept")
                    .arg(dropped_));
        dropped_ = 0;
    }
    samples_.clear();
    minutes_.clear();
}

void History::prune(const QDateTime& now) {
    if (!file_.isOpen() || pause_.paused())
        return;
    pause_.usable(pruneExpired(file_, config_.retention, now), "prune");
}

void History::reconfigure(const HistoryConfig& config) {
    if (config == config_)
        return;
    const QString path = config.path.isEmpty() ? historyDefaultPath() : config.path;
    // A change of retention alone ends below: the next prune() reads it from config_.
    config_ = config;
    if (path == file_.path())
        return;
    // The points up to now belong to the old file, so the minutes end and the queues are flushed
    // before setPath() closes it.
    for (Track& track : tracks_)
        closeMinute(track);
    flush();
    file_.setPath(path);
    pause_.forget();
    pause_.open();
}

QList<HistoryPoint> History::points(const QString& line, int station,
                                    std::optional<qint64> sinceMsecs) const {
    const qint64 since = sinceMsecs.value_or(std::numeric_limits<qint64>::min());
    // The file's points come first, then the queued samples. append() gives each station rising
    // times, so the joined list stays in order.
    QList<HistoryPoint> result = file_.read(line, station, since);
    // What waits for the next batch, and all of it while the file is paused.
    for (const HistoryRow& row : samples_) {
        if (row.station == station && row.line == line && row.point.msecsSinceEpoch > since)
            result.append(row.point);
    }
    return result;
}

} // namespace tlx::monitor::history
