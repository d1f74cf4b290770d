#include "platform/service_places.h"

#include <QDir>
#include <QStandardPaths>

#include <shlobj.h>
#include <windows.h>

// The service's files in %ProgramData%\tlx3097 (the configuration, the history, the log); a
// user's run keeps the configuration and the history in %LOCALAPPDATA%\tlx3097, where the
// window's installed settings are too, and logs to its console.
namespace tlx::platform {
namespace {

QString programData() {
    PWSTR path = nullptr;
    QString folder;
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path) == S_OK)
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder.isEmpty() ? qEnvironmentVariable("ProgramData") : folder;
}

} // namespace

MonitorPlaces monitorPlaces(bool service) {
    const QString base =
        service ? programData()
                : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = QDir::toNativeSeparators(QDir(base).filePath(QStringLiteral("tlx3097")));
    MonitorPlaces places;
    places.configFile = folder + QStringLiteral("\\monitor.yaml");
    places.stateFolder = folder;
    if (service)
        places.logFile = folder + QStringLiteral("\\monitor.log");
    return places;
}

} // namespace tlx::platform
