#include "platform/service_places.h"

#include <QDir>

// The file system's conventions: the configuration in /etc, the state where systemd says
// ($STATE_DIRECTORY, /var/lib/tlx3097 for the service), else the user's XDG state folder; the log
// on standard error, which the journal keeps.
namespace tlx::platform {

MonitorPlaces monitorPlaces(bool) {
    MonitorPlaces places;
    places.configFile = QStringLiteral("/etc/tlx3097/monitor.yaml");
    places.stateFolder = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    if (places.stateFolder.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_STATE_HOME");
        if (base.isEmpty())
            base = QDir::home().filePath(QStringLiteral(".local/state"));
        places.stateFolder = QDir(base).filePath(QStringLiteral("tlx3097"));
    }
    return places;
}

} // namespace tlx::platform
