#pragma once

#include "faults.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tlx::sim {

struct SimOptions {
    int address = 1;
    double temperature = 25.0;
    double humidity = 60.0;
    int illuminance = 100;
    bool live = false;
    int baud = 0;
    std::chrono::milliseconds turnaround{0};
    unsigned seed = 1;
    FaultRates faults;
    bool split = false;
    std::chrono::milliseconds noiseEvery{0};
    int noiseBytes = 4;
    QString link;
    bool forgetWrites = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // empty: print message and stop
    QString message;
    int exitCode = 0;
};

ParsedOptions parseOptions(const QStringList& arguments);

} // namespace tlx::sim
