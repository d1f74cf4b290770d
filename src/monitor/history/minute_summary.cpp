/*
 * Folds readings into running sums and extremes, from which close() makes one row. add() does not
 * look at the minute of later readings, so endsBefore() has to be asked first, or two minutes mix
 * under the first one's time.
 */
#include "monitor/history/minute_summary.h"

#include <algorithm>
#include <cmath>

namespace tlx::monitor::history {
namespace {

constexpr qint64 MsecsPerMinute = 60'000;

qint64 minuteOf(qint64 msecs) {
    return msecs - msecs % MsecsPerMinute;
}

} // namespace

bool MinuteSummary::endsBefore(const HistoryPoint& point) const {
    return count_ > 0 && start_ != minuteOf(point.msecsSinceEpoch);
}

void MinuteSummary::add(const HistoryPoint& point) {
    if (count_ == 0) {
        start_ = minuteOf(point.msecsSinceEpoch);
        firstTime_ = point.msecsSinceEpoch;
        // Seeded from the first reading: against the initial zeros, readings of 200 and 210 would
        // give a minimum of 0.
        temperatureMin_ = temperatureMax_ = point.temperature;
        humidityMin_ = humidityMax_ = point.humidity;
    }
    ++count_;
    temperatureMin_ = std::min(temperatureMin_, point.temperature);
    temperatureMax_ = std::max(temperatureMax_, point.temperature);
    humidityMin_ = std::min(humidityMin_, point.humidity);
    humidityMax_ = std::max(humidityMax_, point.humidity);
    temperatureSum_ += point.temperature;
    humiditySum_ += point.humidity;
}

std::optional<HistoryRow> MinuteSummary::close(const QString& line, int station) {
    if (count_ == 0)
        return std::nullopt;
    HistoryRow row{line, station, {}, temperatureMin_, temperatureMax_, humidityMin_, humidityMax_};
    row.point.msecsSinceEpoch = firstTime_;
    // Divided as double, then halves go away from zero: a sum of 5 over 2 readings gives 3.
    row.point.temperature = qint16(std::lround(double(temperatureSum_) / count_));
    row.point.humidity = quint16(std::lround(double(humiditySum_) / count_));
    *this = MinuteSummary{};
    return row;
}

} // namespace tlx::monitor::history
