#pragma once

#include "faults.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tlx::sim {

// One sensor on the line: its station and its baud rate (0: any rate the line runs at).
struct SensorSpec {
    int station = 1;
    int baud = 0;
};

struct SimOptions {
    int address = 1;
    QList<SensorSpec> sensors; // from --stations, else one at address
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
    bool forgetAddress = false;
    bool echo = false;
    // What happens to a write's acknowledgement, the write itself being applied.
    enum class WriteAck { Sent, Dropped, Corrupted } writeAck = WriteAck::Sent;
    QList<int> muteOnUsr2; // stations that SIGUSR2 silences, and the next one lets answer again
};

struct ParsedOptions {
    std::optional<SimOptions> options; // empty: print message and stop
    QString message;
    int exitCode = 0;
};

ParsedOptions parseOptions(const QStringList& arguments);

} // namespace tlx::sim
