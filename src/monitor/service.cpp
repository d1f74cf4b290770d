/*
 * Owns the one monitor session and replaces or updates it from the configuration file. start()
 * builds a session from a configuration already loaded; reload() loads the file itself, then hands
 * the result to the running session, or to start() when there is none. Sessions report errors as
 * text, and an empty text means success.
 */
#include "monitor/service.h"

#include "monitor/config_file.h"
#include "monitor/service_log.h"

#include <QFileInfo>

namespace tlx::monitor {

Service::Service(QString configPath, QString webConfigFile, QObject* parent)
    : QObject(parent), configPath_(std::move(configPath)),
      webConfigFile_(std::move(webConfigFile)) {}

bool Service::start(const MonitorConfig& config) {
    // The old session is destroyed before the new one is built, so the two never run side by side.
    session_.reset();
    session_ = std::make_unique<MonitorSession>(config, QFileInfo(configPath_).absolutePath());
    if (const QString why = session_->start(); !why.isEmpty()) {
        logLine(why);
        session_.reset();
        return false;
    }
    logPolling(config);
    return true;
}

void Service::logPolling(const MonitorConfig& config) const {
    int stations = 0;
    for (const LineConfig& line : config.lines)
        stations += static_cast<int>(line.stations.size());
    logLine(QStringLiteral("polling %1 station(s) on %2 line(s) from %3")
                .arg(stations)
                .arg(config.lines.size())
                .arg(configPath_));
}

void Service::reload() {
    logLine(QStringLiteral("reading %1 again").arg(configPath_));
    const ConfigLoad load = loadConfigFile(configPath_, webConfigFile_);
    for (const QString& line : configLoadText(configPath_, load))
        logLine(line);
    if (!load.config) {
        logLine(QStringLiteral("the configuration has errors; the running one stays"));
        return;
    }
    // Without a session there is nothing to update, so the file is taken as a first start. start()
    // only returns false, and the signal is sent from here.
    if (!session_) {
        if (!start(*load.config))
            emit failed();
        return;
    }
    if (const QString why = session_->reload(*load.config); !why.isEmpty()) {
        logLine(why);
        emit failed();
        return;
    }
    logPolling(*load.config);
}

} // namespace tlx::monitor
