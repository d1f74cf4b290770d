#pragma once

#include "monitor/monitor_session.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tlx::monitor {

// The running monitor: a session from the configuration file, which takes the file again on
// SIGHUP and keeps what did not change. A file that does not read keeps the running session.
class Service : public QObject {
    Q_OBJECT
public:
    // webConfigFile: --web.config.file, read in place of http.web_config; empty: the file's own.
    explicit Service(QString configPath, QString webConfigFile = {}, QObject* parent = nullptr);

    // Starts from the configuration; false (with its errors logged) when it cannot.
    bool start(const MonitorConfig& config);
    void reload();

signals:
    // The new configuration read but could not start (its address refused).
    void failed();

private:
    void logPolling(const MonitorConfig& config) const;

    QString configPath_;
    QString webConfigFile_;
    std::unique_ptr<MonitorSession> session_;
};

} // namespace tlx::monitor
