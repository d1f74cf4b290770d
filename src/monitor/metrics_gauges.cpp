/*
 * Two constant tables turn the view of a station and the view of a line into the gauges of
 * /metrics. A row pairs a metric's name and help text with a lambda that captures nothing and
 * reads one value from the view it is given. MetricsText::draw walks the rows in order, so their
 * order here is the order of the families in the answer. An empty value makes draw leave the
 * sample out, whereas 0 is a value and is shown.
 */
#include "monitor/metrics_gauges.h"

namespace tlx::monitor {
namespace {

using Value = std::optional<double>;

// duration<double> counts whole seconds with a fraction, so 1,500,000,000 ns give 1.5 instead of
// being cut to 1.
double seconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

// draw finds a gauge's earlier samples by its row number. A new row needs the 7 raised here and in
// the header; a count above the rows given would leave null pointers that draw calls.
const std::array<Gauge<StationView>, 7> StationGauges{{
    {"tlx3097_up", "1 when the station's last poll succeeded, else 0.",
     [](const StationView& s) -> Value { return s.state == StationState::Answering ? 1 : 0; }},
    {"tlx3097_temperature_celsius", "Temperature the sensor measures, while it answers.",
     [](const StationView& s) -> Value {
         // Value(...) is needed because a bare double and std::nullopt have no common type for the
         // conditional.
         return s.current ? Value(sensor::fromHundredths(s.current->temperature)) : std::nullopt;
     }},
    {"tlx3097_relative_humidity_ratio",
     "Relative humidity the sensor measures (0 to 1), while it answers.",
     [](const StationView& s) -> Value {
         return s.current ? Value(sensor::ratioFromHundredths(s.current->humidity)) : std::nullopt;
     }},
    {"tlx3097_illuminance_register",
     "The sensor's illuminance register as it reads, while it answers.",
     [](const StationView& s) -> Value {
         return s.current ? Value(s.current->illuminance) : std::nullopt;
     }},
    {"tlx3097_temperature_offset_celsius", "Calibration offset of the temperature, read hourly.",
     [](const StationView& s) -> Value {
         return s.offsets ? Value(sensor::fromHundredths(s.offsets->temperature)) : std::nullopt;
     }},
    {"tlx3097_relative_humidity_offset_ratio",
     "Calibration offset of the relative humidity, read hourly.",
     [](const StationView& s) -> Value {
         return s.offsets ? Value(sensor::ratioFromHundredths(s.offsets->humidity)) : std::nullopt;
     }},
    {"tlx3097_last_reading_timestamp_seconds", "Unix time of the station's last good reading.",
     [](const StationView& s) -> Value {
         // Tests lastGood instead of current, so the time does not depend on a current reading.
         // Dividing by 1000.0 keeps the milliseconds: 1700000000250 gives 1700000000.25.
         return s.lastGood
                    ? Value(static_cast<double>(s.lastGood->time.toMSecsSinceEpoch()) / 1000.0)
                    : std::nullopt;
     }},
}};

const std::array<Gauge<LineView>, 3> LineGauges{{
    {"tlx3097_line_open", "1 while the line's port or connection is open and polled, else 0.",
     [](const LineView& l) -> Value { return l.open ? 1 : 0; }},
    {"tlx3097_line_round_duration_seconds",
     "How long the line's last complete round of polls took, while the line is open.",
     [](const LineView& l) -> Value {
         // Unlike the two other line gauges, this one can be without a value.
         return l.lastRound ? Value(seconds(*l.lastRound)) : std::nullopt;
     }},
    {"tlx3097_line_interval_seconds", "The line's configured polling interval.",
     [](const LineView& l) -> Value { return seconds(l.interval); }},
}};

} // namespace tlx::monitor
