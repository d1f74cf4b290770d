#pragma once

#include "cli/line_session.h"
#include "cli/option_check.h"
#include "sensor/values.h"

#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace tlx::cli {

// What the technician asked for: references for one or both readings and what counts as
// settled readings.
struct CalibrationPlan {
    std::optional<double> temperature; // °C
    std::optional<double> humidity;    // %RH
    int samples = 5;                   // consecutive samples ...
    double tolerance = 0.1;            // ... within this much of each other
    int intervalMs = 1000;             // between samples
    int limitS = 120;                  // to wait for them
    bool force = false;                // write offsets beyond ±20.00 too

    bool wanted() const { return temperature || humidity; }
};

void addCalibrationOptions(QCommandLineParser& parser);

// The plan from the options, or why a value is refused.
Checked<CalibrationPlan> readCalibrationPlan(const QCommandLineParser& parser);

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
