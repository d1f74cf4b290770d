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
    // A USB adapter's latency timer: a reply complete on the wire is delivered at the next tick.
    std::chrono::milliseconds adapterLatency{0};
    unsigned seed = 1;
    FaultRates faults;
    bool split = false;
    std::chrono::milliseconds noiseEvery{0};
    int noiseBytes = 4;
    QString link;
    bool forgetWrites = false;
    bool forgetAddress = false;
    bool echo = false;
    int noiseAhead = 0; // random bytes written ahead of every reply, in the same segment
    bool merge = false; // each reply held back and sent together with the next one
    // TCP ports to listen on in place of the pseudo-terminal; -1: none, 0: any free port.
    int listenTcp = -1;
    int listenRtuOverTcp = -1;
    QString bind = QStringLiteral("127.0.0.1");
    int closeAfter = 0; // a connection is closed after this many requests; 0: never

    bool listening() const { return listenTcp >= 0 || listenRtuOverTcp >= 0; }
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
