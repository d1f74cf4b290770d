/*
 * Walks the station list once per round with a cursor, choosing turns from each station's failure
 * count and next-try time. startRound rewinds the cursor, next advances it until nothing is left,
 * and record stores each outcome, which steers later rounds.
 */
#include "sensor/station_schedule.h"

#include "sensor/backoff.h"

#include <utility>

namespace tlx::sensor {

StationSchedule::StationSchedule(const QList<int>& stations, std::chrono::milliseconds interval,
                                 bool backoff)
    : interval_(interval), backoff_(backoff) {
    for (int station : stations)
        stations_.push_back({station, 0, {}});
}

void StationSchedule::startRound() {
    position_ = 0;
    probed_ = false;
    // Taking the flag clears it, so one makeAllDue covers a single round.
    askingAll_ = std::exchange(allDue_, false);
}

std::optional<StationSchedule::Turn> StationSchedule::next(TimePoint now) {
    while (position_ < static_cast<qsizetype>(stations_.size())) {
        const qsizetype index = position_++;
        const Station& station = stations_[static_cast<size_t>(index)];
        if (!backoff_ || station.failures == 0)
            return Turn{index, station.number, false, false};
        if (station.nextTry > now)
            continue;
        const bool backedOff = station.failures >= BackoffAfterFailures;
        if (backedOff && probed_ && !askingAll_)
            continue; // still due, for a later round
        // Failing stations still below the threshold leave the round's probe unspent.
        probed_ = probed_ || backedOff;
        // The first round after the line came back asks every station in its place.
        return Turn{index, station.number, true, !askingAll_};
    }
    return std::nullopt;
}

void StationSchedule::record(const Turn& turn, bool answered, TimePoint now) {
    // Found by index, so the cursor may have moved on since.
    Station& station = stations_[static_cast<size_t>(turn.index)];
    if (answered) {
        station.failures = 0;
        station.nextTry = {};
        return;
    }
    ++station.failures;
    station.nextTry = now + backoffDelay(station.failures, interval_);
}

void StationSchedule::makeAllDue() {
    // Failure counts stay, so a station that fails again resumes its back-off where it stood.
    for (Station& station : stations_)
        station.nextTry = {};
    allDue_ = true;
}

QList<int> StationSchedule::notAskedAfter(const Turn& turn) const {
    QList<int> rest;
    // Includes stations that next would skip as not yet due.
    for (size_t i = static_cast<size_t>(turn.index) + 1; i < stations_.size(); ++i)
        rest.append(stations_[i].number);
    return rest;
}

} // namespace tlx::sensor
