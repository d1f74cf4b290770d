/*
 * Collects the readings of the stations in memory and hands them to the file in batches. A change
 * on the board goes through record and append into samples_ and is also summed into the station's
 * running minute, which closeMinute turns into one row of minutes_. The timer calls flush, which
 * empties both vectors once the file has taken them. A failure goes through fileUsable, which
 * pauses the writing or replaces a corrupt file. points joins what the file holds with what still
 * waits.
 */
#include "monitor/history/history.h"

#include "monitor/service_log.h"

#include <algorithm>
#include <cmath>

namespace tlx::monitor::history {

namespace {

constexpr qint64 MsecsPerMinute = 60'000;
// Counted in ticks of the flush timer, which fires once a second.
constexpr int TicksPerPrune = 60;
constexpr int TicksBeforeRetry = 10;
constexpr int PruneLimit = 5000;
// While the file cannot be written, readings wait in memory up to this many rows (about 20 MiB).
constexpr std::size_t MaxPendingRows = 500'000;

// Waiting is not among them: that gap is set in track, when a station is first met.
bool isOutage(StationState state) {
    return state == StationState::Silent || state == StationState::LineDown;
}

HistoryPoint gapAt(qint64 msecs, StationState state) {
    HistoryPoint point;
    point.msecsSinceEpoch = msecs;
    point.gap = state;
    return point;
}

} // namespace

History::History(const StationBoard& board, const HistoryConfig& config, QObject* parent)
    : QObject(parent), board_(board), config_(config),
      file_(config.path.isEmpty() ? historyDefaultPath() : config.path) {
    // The file must be open before the stations are tracked, because track asks it for their
    // newest stored point.
    openFile();
    // The time the monitor was not running is a gap: no line is drawn across it.
    for (const StationStatus& status : board.stations())
        track(status.line, status.station);
    connect(&board, &StationBoard::stationChanged, this, &History::record);
    flushTimer_.setInterval(1000);
    connect(&flushTimer_, &QTimer::timeout, this, [this] {
        flush();
        if (++ticks_ % TicksPerPrune == 0)
            prune();
    });
    flushTimer_.start();
}

History::~History() {
    // A minute still running exists only in its track; closing it puts it among the rows of the
    // last flush.
    for (Track& track : tracks_)
        closeMinute(track);
    retryInTicks_ = 1; // a paused history tries once more before the monitor ends
    flush();
}

void History::openFile() {
    const HistoryFile::Result opened = file_.open();
    if (fileUsable(opened, "open"))
        logLine(QStringLiteral("history in %1").arg(file_.path()));
}

// Returns whether the operation took effect. Success ends a pause, a corrupt file is moved away,
// and other faults begin a pause or prolong it.
bool History::fileUsable(const HistoryFile::Result& result, const char* doing) {
    if (result.ok()) {
        if (paused_)
            logLine(QStringLiteral("history resumed in %1").arg(file_.path()));
        paused_ = false;
        return true;
    }
    if (result.fault == HistoryFile::Fault::Corrupt) {
        const QString aside = file_.moveAside();
        if (aside.isEmpty()) {
            notePause(QStringLiteral("%1 is not a usable database (%2) and cannot be moved aside")
                          .arg(file_.path(), result.message));
            return false;
        }
        logLine(QStringLiteral("history: %1 is not a usable database (%2); moved to %3, a new one "
                               "begins")
                    .arg(file_.path(), result.message, aside));
        const HistoryFile::Result fresh = file_.open();
        if (!fresh.ok())
            notePause(fresh.message);
        // False although the new file may be open: the failed operation was not repeated, so flush
        // keeps its rows for a later tick.
        return false;
    }
    notePause(
        QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(doing), file_.path(), result.message));
    return false;
}

// A further failure restarts the countdown but is not logged, so a disk that stays full gives one
// line.
void History::notePause(const QString& why) {
    retryInTicks_ = TicksBeforeRetry;
    if (paused_)
        return;
    paused_ = true;
    logLine(QStringLiteral("history paused: %1; polling goes on, tried again every %2 s")
                .arg(why)
                .arg(TicksBeforeRetry));
}

// A new track takes over the time of the newest stored sample, so that append cannot go behind it.
// The reference holds only until another track is added, as a QHash may move its entries.
History::Track& History::track(const QString& line, int station) {
    const QString key = stationKey(line, station);
    if (const auto it = tracks_.find(key); it != tracks_.end())
        return *it;
    Track& made = tracks_[key];
    made.line = line;
    made.station = station;
    if (const auto newest = file_.newest(line, station)) {
        made.lastTime = newest->msecs;
        made.lastWasGap = newest->gap;
        if (!made.lastWasGap)
            append(made, gapAt(QDateTime::currentMSecsSinceEpoch(), StationState::Waiting));
    }
    return made;
}

// Adds at most one point: a reading with a new time, or a gap when an outage begins. lastWasGap,
// set in append, keeps a lasting outage from adding more.
void History::record(const StationStatus& status) {
    Track& track = this->track(status.line, status.station);
    if (status.state == StationState::Answering && status.current) {
        const Reading& reading = *status.current;
        if (reading.time == track.lastReading) // a change of offsets, not a new reading
            return;
        track.lastReading = reading.time;
        HistoryPoint point;
        point.msecsSinceEpoch = reading.time.toMSecsSinceEpoch();
        // Both are words of the sensor: they fit as they are.
        point.temperature = qint16(reading.temperature);
        point.humidity = quint16(reading.humidity);
        append(track, point);
    } else if (isOutage(status.state) && !track.lastWasGap) {
        const QDateTime since =
            status.silentSince.isValid() ? status.silentSince : QDateTime::currentDateTimeUtc();
        append(track, gapAt(since.toMSecsSinceEpoch(), status.state));
    }
}

// Times are also kept unique within a station, since the file replaces a row of the same station
// and time. With lastTime 10000, a point at 9500 or at 10000 is stored at 10001.
void History::append(Track& track, HistoryPoint point) {
    // A clock stepped back never reorders the history: the point goes just after the newest.
    point.msecsSinceEpoch = std::max(point.msecsSinceEpoch, track.lastTime + 1);
    track.lastTime = point.msecsSinceEpoch;
    track.lastWasGap = point.gap.has_value();
    samples_.push_back(HistoryRow{track.line, track.station, point, 0, 0, 0, 0});

    Minute& minute = track.minute;
    if (point.gap) {
        // Closing the minute first keeps its mean from spanning the gap. The mark goes to both
        // vectors, so it is still there when the samples around it have been pruned.
        closeMinute(track);
        minutes_.push_back(HistoryRow{track.line, track.station, point, 0, 0, 0, 0});
    } else {
        // Rounds down to the full minute: 125000 - 5000 = 120000.
        const qint64 start = point.msecsSinceEpoch - point.msecsSinceEpoch % MsecsPerMinute;
        if (minute.count > 0 && minute.start != start)
            closeMinute(track);
        if (minute.count == 0) {
            // Count and sums begin at 0 because this point is added below like those after it.
            minute = Minute{start,
                            point.msecsSinceEpoch,
                            0,
                            point.temperature,
                            point.temperature,
                            point.humidity,
                            point.humidity,
                            0,
                            0};
        }
        ++minute.count;
        minute.temperatureMin = std::min(minute.temperatureMin, point.temperature);
        minute.temperatureMax = std::max(minute.temperatureMax, point.temperature);
        minute.humidityMin = std::min(minute.humidityMin, point.humidity);
        minute.humidityMax = std::max(minute.humidityMax, point.humidity);
        minute.temperatureSum += point.temperature;
        minute.humiditySum += point.humidity;
    }
    // Gives up the older half of the waiting samples: of 500001 sample rows, 250000 go. Minute
    // rows stay, so the dropped time keeps its means and extremes.
    if (pendingRows() > MaxPendingRows) {
        const std::size_t drop = samples_.size() / 2;
        samples_.erase(samples_.begin(), samples_.begin() + qsizetype(drop));
        dropped_ += qint64(drop);
    }
}

void History::closeMinute(Track& track) {
    Minute& minute = track.minute;
    if (minute.count == 0)
        return;
    HistoryRow row{
        track.line,         track.station,     {}, minute.temperatureMin, minute.temperatureMax,
        minute.humidityMin, minute.humidityMax};
    // The first reading's time, not the minute's start: after a gap at 130000 and a reading at
    // 150000, the start 120000 would sort before the gap. A minute split by a gap also gives two
    // rows, which would share one key.
    row.point.msecsSinceEpoch = minute.firstTime;
    // Halves round away from zero: a sum of 431 over 2 readings gives 216.
    row.point.temperature = qint16(std::lround(double(minute.temperatureSum) / minute.count));
    row.point.humidity = quint16(std::lround(double(minute.humiditySum) / minute.count));
    minutes_.push_back(row);
    minute = Minute{};
}

void History::flush() {
    // Counts down only while paused; the call that brings it to 0 goes on and tries the file.
    if (paused_ && --retryInTicks_ > 0)
        return;
    if (!file_.isOpen()) {
        openFile();
        if (!file_.isOpen())
            return;
    }
    if (samples_.empty() && minutes_.empty())
        return;
    // After a failure both vectors stay as they are, and a later try writes them with what has
    // come since.
    if (!fileUsable(file_.write(samples_, minutes_), "write"))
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
    if (!file_.isOpen() || paused_)
        return;
    const qint64 msecs = now.toMSecsSinceEpoch();
    const auto full = std::chrono::duration_cast<std::chrono::milliseconds>(FullResolution);
    // Samples go after a day, or after the retention if that is shorter: with 30 days they last 24
    // hours and minute rows 30 days, with 1 hour both last an hour.
    fileUsable(file_.prune(msecs - std::min(full, config_.retention).count(),
                           msecs - config_.retention.count(), PruneLimit),
               "prune");
}

void History::reconfigure(const HistoryConfig& config) {
    if (config == config_)
        return;
    const QString path = config.path.isEmpty() ? historyDefaultPath() : config.path;
    config_ = config;
    if (path == file_.path())
        return;
    // Done while file_ still has the old path. Rows the old file does not take stay in memory and
    // go to the new one.
    for (Track& track : tracks_)
        closeMinute(track);
    flush();
    file_.setPath(path);
    paused_ = false;
    openFile();
}

QList<HistoryPoint> History::points(const QString& line, int station,
                                    std::optional<qint64> sinceMsecs) const {
    const qint64 since = sinceMsecs.value_or(std::numeric_limits<qint64>::min());
    QList<HistoryPoint> result = file_.read(line, station, since);
    // What waits for the next batch, and all of it while the file is paused.
    for (const HistoryRow& row : samples_) {
        if (row.station == station && row.line == line && row.point.msecsSinceEpoch > since)
            result.append(row.point);
    }
    return result;
}

} // namespace tlx::monitor::history
