/*
 * Collects results posted from other threads into batches and applies them to the stations and
 * lines that the outputs read. A posted function waits in the feed until its timer fires, then
 * runs on the board's thread, where it may update the board. The mutex guards only the feed's
 * waiting list and its due flag; the stations, their index and the lines have no lock and must be
 * used on the board's thread.
 */
#include "monitor/station_board.h"

#include <QMutexLocker>

#include <algorithm>
#include <functional>
#include <utility>

namespace tlx::monitor {

namespace {

// How long the first of the pollers' results waits for others before the board takes them.
constexpr std::chrono::milliseconds FeedDelay{100};

} // namespace

BoardFeed::BoardFeed(StationBoard& board, std::chrono::milliseconds delay) : board_(board) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &BoardFeed::flush);
}

void BoardFeed::post(Update update) {
    QMutexLocker lock(&mutex_);
    pending_.push_back(std::move(update));
    // Only the first post of a batch starts the timer. With a delay of 100 ms, results posted at 0
    // ms and 60 ms are both applied at about 100 ms, since the second does not restart the wait.
    if (std::exchange(due_, true))
        return;
    // The timer belongs to the board's thread: started there.
    QMetaObject::invokeMethod(&timer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void BoardFeed::flush() {
    std::vector<Update> updates;
    {
        // Taking the list and clearing due_ under one lock puts every post either in this batch or
        // in the next, which starts the timer again.
        QMutexLocker lock(&mutex_);
        updates.swap(pending_);
        due_ = false;
    }
    // A start queued by a later post runs only after this method returns, so stopping here cannot
    // cancel it.
    timer_.stop();
    // Run without the lock, so an update, or a slot it triggers, can post again without a
    // deadlock.
    for (const Update& update : updates)
        update(board_);
}

StationBoard::StationBoard(const MonitorConfig& config, QObject* parent)
    : QObject(parent), feed_(*this, FeedDelay) {
    reconfigure(config, {});
}

void StationBoard::reconfigure(const MonitorConfig& config, const QSet<QString>& keptLines) {
    // Results of the lines that just ended belong to the stations as they were.
    feed_.flush();
    QList<StationView> stations;
    QHash<StationKey, qsizetype> index;
    QList<LineView> lines;
    for (const LineConfig& line : config.lines) {
        const auto keptLine = std::find_if(lines_.cbegin(), lines_.cend(), [&](const LineView& s) {
            return s.name == line.name && keptLines.contains(line.name);
        });
        lines.append(keptLine != lines_.cend() ? *keptLine
                                               : LineView{line.name, line.interval, false, {}});
        for (const StationConfig& station : line.stations) {
            // find still reads the old stations and index, so this has to happen before they are
            // replaced below. A station new to a kept line is not found and begins Waiting.
            const StationView* kept =
                keptLines.contains(line.name) ? find(line.name, station.station) : nullptr;
            StationView status = kept != nullptr ? *kept : StationView{};
            status.line = line.name;
            status.station = station.station;
            // Taken from the new configuration even for a kept station, whose labels may have
            // changed while its line stayed.
            status.name = station.name;
            status.location = station.location;
            index.insert(stationKey(line.name, station.station), stations.size());
            stations.append(status);
        }
    }
    // Everything is replaced before the signal, so slots see the new stations. Pointers that find
    // gave out earlier no longer hold.
    stations_ = std::move(stations);
    index_ = std::move(index);
    lines_ = std::move(lines);
    ++generation_;
    emit reconfigured();
}

const StationView* StationBoard::find(const QString& line, int station) const {
    const auto it = index_.constFind(stationKey(line, station));
    return it == index_.constEnd() ? nullptr : &stations_.at(*it);
}

std::optional<qsizetype> StationBoard::positionOf(const StationView& view) const {
    // constData does not detach the list, so the addresses compared are those of the views in use.
    const StationView* first = stations_.constData();
    const StationView* end = first + stations_.size();
    // std::less orders pointers that lie in no one array too.
    if (std::less<const StationView*>{}(&view, first) ||
        !std::less<const StationView*>{}(&view, end))
        return std::nullopt;
    return &view - first;
}

StationView* StationBoard::findMutable(const QString& line, int station) {
    const auto it = index_.constFind(stationKey(line, station));
    return it == index_.constEnd() ? nullptr : &stations_[*it];
}

void StationBoard::recordReading(const QString& line, int station, const Reading& reading) {
    StationView* status = findMutable(line, station);
    if (status == nullptr)
        return;
    status->state = StationState::Answering;
    status->current = reading;
    status->lastGood = reading;
    status->silentSince = {};
    ++status->results[static_cast<int>(PollResult::Ok)];
    emit stationChanged(*status);
}

void StationBoard::recordFailure(const QString& line, int station, PollResult result,
                                 const QDateTime& when) {
    StationView* status = findMutable(line, station);
    if (status == nullptr)
        return;
    // Tested before the state changes, so silentSince keeps the start of the outage: failures at
    // 10:00 and 10:05 leave it at 10:00.
    if (!status->outage())
        status->silentSince = when;
    status->state =
        result == PollResult::Disconnected ? StationState::LineDown : StationState::Silent;
    status->current.reset();
    ++status->results[static_cast<int>(result)];
    emit stationChanged(*status);
}

// Emits no signal, so the new count shows when the view is next read.
void StationBoard::recordWrite(const QString& line, int station) {
    if (StationView* view = findMutable(line, station))
        ++view->writes;
}

void StationBoard::recordOffsets(const QString& line, int station, const Offsets& offsets) {
    StationView* status = findMutable(line, station);
    if (status == nullptr)
        return;
    status->offsets = offsets;
    emit stationChanged(*status);
}

void StationBoard::recordLineState(const QString& line,
                                   std::optional<std::chrono::nanoseconds> lastRound) {
    for (LineView& status : lines_) {
        if (status.name == line) {
            status.open = true;
            status.lastRound = lastRound;
        }
    }
}

// Coming back up changes only the stations in LineDown, and the line's open flag waits for
// recordLineState. Each station of the line is signalled either way.
void StationBoard::setLineDown(const QString& line, bool down, const QDateTime& when) {
    if (down) {
        for (LineView& status : lines_) {
            if (status.name == line) {
                status.open = false;
                status.lastRound.reset();
            }
        }
    }
    for (StationView& status : stations_) {
        if (status.line != line)
            continue;
        if (down) {
            if (!status.outage())
                status.silentSince = when;
            status.state = StationState::LineDown;
            status.current.reset();
        } else if (status.state == StationState::LineDown) {
            status.state = StationState::Waiting;
        }
        emit stationChanged(status);
    }
}

} // namespace tlx::monitor
