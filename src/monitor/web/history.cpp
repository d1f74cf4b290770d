/*
 * Keeps a ring of compact samples for each station, fed by the board's stationChanged signal.
 * Times are stored as 100 ms ticks since a fixed epoch, and an outage is stored as one gap sample
 * whose humidity field carries the station state. points() turns samples back into times and
 * values. Tracks are created only in the constructor, so a signal for a station without one is
 * ignored.
 */
#include "monitor/web/history.h"

#include <cmath>
#include <limits>

namespace tlx::monitor::web {

namespace {

constexpr qint64 MsecsPerTick = 100;

QString keyOf(const QString& line, int station) {
    return line + QLatin1Char('/') + QString::number(station);
}

bool isOutage(StationState state) {
    return state == StationState::Silent || state == StationState::LineDown;
}

} // namespace

History::History(const StationBoard& board, qsizetype capacityPerStation, const QDateTime& epoch,
                 QObject* parent)
    : QObject(parent), epochMsecs_(epoch.toMSecsSinceEpoch()) {
    for (const StationStatus& status : board.stations())
        tracks_.insert(keyOf(status.line, status.station),
                       Track{SampleRing(capacityPerStation), {}});
    connect(&board, &StationBoard::stationChanged, this, &History::record);
}

const SampleRing* History::ring(const QString& line, int station) const {
    const auto it = tracks_.constFind(keyOf(line, station));
    return it == tracks_.constEnd() ? nullptr : &it->ring;
}

// Rounds down to a tick: 1250 ms after the epoch becomes tick 12, which point() gives back as 1200
// ms. Times before the epoch become 0, and the 32-bit count reaches about 13.6 years before it
// stays at its maximum.
quint32 History::sampleTime(const QDateTime& time) const {
    const qint64 ticks = (time.toMSecsSinceEpoch() - epochMsecs_) / MsecsPerTick;
    return quint32(std::clamp<qint64>(ticks, 0, std::numeric_limits<quint32>::max()));
}

HistoryPoint History::point(const Sample& sample) const {
    HistoryPoint p;
    p.msecsSinceEpoch = epochMsecs_ + qint64(sample.time) * MsecsPerTick;
    if (sample.isGap()) {
        p.gap = StationState(sample.humidity);
    } else {
        p.temperature = sample.temperature;
        p.humidity = sample.humidity;
    }
    return p;
}

void History::record(const StationStatus& status) {
    const auto it = tracks_.find(keyOf(status.line, status.station));
    if (it == tracks_.end())
        return;
    Track& track = *it;
    if (status.state == StationState::Answering && status.current) {
        const Reading& reading = *status.current;
        if (reading.time == track.lastReading) // a change of offsets, not a new reading
            return;
        track.lastReading = reading.time;
        const auto temperature = std::lround(reading.temperatureCelsius * 100);
        const auto humidity = std::lround(reading.humidityPercent * 100);
        // The lower bound is one above the gap mark, so that a very low temperature cannot be
        // taken for a gap.
        Sample sample{sampleTime(reading.time),
                      qint16(std::clamp<long>(temperature, Sample::GapMark + 1, 32767)),
                      quint16(std::clamp<long>(humidity, 0, 65535))};
        track.ring.append(sample);
    } else if (isOutage(status.state)) {
        // One gap stands for the whole outage, however many polls fail. It keeps the state it
        // began with, even if a silent station's line then goes down.
        if (!track.ring.isEmpty() && track.ring.newest().isGap())
            return;
        const QDateTime since =
            status.silentSince.isValid() ? status.silentSince : QDateTime::currentDateTimeUtc();
        track.ring.append(
            Sample{sampleTime(since), Sample::GapMark, quint16(static_cast<int>(status.state))});
    }
}

QList<HistoryPoint> History::points(const QString& line, int station,
                                    std::optional<qint64> sinceMsecs) const {
    const SampleRing* samples = ring(line, station);
    if (samples == nullptr)
        return {};
    qsizetype first = 0;
    if (sinceMsecs) {
        // This difference is still in milliseconds; the division comes below. A negative one must
        // skip that division, since -50 / 100 gives 0 and would leave out samples at tick 0. With
        // 1250 the search looks past tick 12, so the first point returned is at 1300 ms or later.
        const qint64 ticks = *sinceMsecs - epochMsecs_;
        // A sample at tick t stands for [t, t + 1) ticks: "later than" means a later tick.
        if (ticks >= 0)
            first = samples->firstAfter(quint32(
                std::min<qint64>(ticks / MsecsPerTick, std::numeric_limits<quint32>::max())));
    }
    QList<HistoryPoint> result;
    result.reserve(samples->size() - first);
    for (qsizetype i = first; i < samples->size(); ++i)
        result.append(point(samples->at(i)));
    return result;
}

// Counts the rings' storage only, not the table that holds them.
qsizetype History::allocatedBytes() const {
    qsizetype bytes = 0;
    for (const Track& track : tracks_)
        bytes += track.ring.allocatedBytes();
    return bytes;
}

} // namespace tlx::monitor::web
