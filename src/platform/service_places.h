#pragma once

#include <QString>

namespace tlx::platform {

// Where the monitor keeps its files when neither its command line nor its configuration names
// them.
struct MonitorPlaces {
    QString configFile;  // monitor.yaml
    QString stateFolder; // the history's folder
    QString logFile;     // empty: standard error, which the journal or the console takes
};

// The service's places (the service manager runs the program), or those of a user's run.
MonitorPlaces monitorPlaces(bool service);

} // namespace tlx::platform
