#pragma once

#include "monitor/station_view.h"

#include <array>
#include <optional>

namespace tlx::monitor {

// A gauge of /metrics: its name, its help and its value, none where there is nothing to show.
// The value is in the gauge's unit, made from the view's hundredths once (sensor/values.h).
template <typename View> struct Gauge {
    const char* name;
    const char* help;
    std::optional<double> (*value)(const View&);
};

// A gauge of each station. The readings have a value only while the station answers, so that a
// sensor that stopped answering leaves a gap, never its last value.
extern const std::array<Gauge<StationView>, 7> StationGauges;
// A gauge of each line.
extern const std::array<Gauge<LineView>, 3> LineGauges;

} // namespace tlx::monitor
