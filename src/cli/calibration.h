#pragma once

#include "cli/calibration_options.h"
#include "cli/line_session.h"
#include "sensor/values.h"

#include <optional>

namespace tlx::cli {

// What the sensor gave on the way: a step not reached leaves its value empty.
struct CalibrationResult {
    int exitCode = 0;
    std::optional<sensor::Reading> before;
    std::optional<sensor::Reading> after;
    std::optional<sensor::Offsets> offsetsBefore;
    std::optional<sensor::Offsets> offsetsAfter;
};

// Waits for settled readings, writes the offsets that bring them to the references, reads the
// offsets back and the readings again; prints each step unless the line asks for JSON.
CalibrationResult calibrate(LineSession& session, int station, const CalibrationPlan& plan);

} // namespace tlx::cli
