#pragma once

#include "cli/option_check.h"

#include <QCommandLineParser>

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

} // namespace tlx::cli
