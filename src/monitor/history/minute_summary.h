#pragma once

#include "monitor/history/history_file.h"

#include <QString>

#include <optional>

namespace tlx::monitor::history {

// One station's minute of readings on its way to the `minute` table: the mean, the minimum and
// the maximum, summed from the minute's first reading until a reading of another minute or a gap
// closes it.
class MinuteSummary {
public:
    // The summary holds readings of another minute than the point's: close it first.
    bool endsBefore(const HistoryPoint& point) const;
    void add(const HistoryPoint& point);
    // The minute's row (the time of its first reading, the means rounded, the extremes), or
    // nothing when it holds no reading. The summary is empty afterwards.
    std::optional<HistoryRow> close(const QString& line, int station);

private:
    qint64 start_ = 0; // the minute's first millisecond
    qint64 firstTime_ = 0;
    int count_ = 0;
    qint16 temperatureMin_ = 0, temperatureMax_ = 0;
    quint16 humidityMin_ = 0, humidityMax_ = 0;
    qint64 temperatureSum_ = 0, humiditySum_ = 0;
};

} // namespace tlx::monitor::history
