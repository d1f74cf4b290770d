#pragma once

#include "monitor/monitor_config.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tlx::monitor {

// One fault of a configuration file, where it is (1-based; 0 when the place is unknown).
struct ConfigError {
    int line = 0;
    int column = 0;
    QString message;
    QString file; // empty: the configuration itself; else the file it names (the web configuration)
};

struct ConfigLoad {
    std::optional<MonitorConfig> config; // set only when errors is empty
    QList<ConfigError> errors;           // every fault found, in the file's order
    QList<ConfigError> warnings;         // what works but will not run as the file hopes
};

// Reads the YAML text of a configuration. Relative file names in it (the MQTT credentials and
// CA files, the web configuration) are taken from baseDir. webConfigFile (an absolute name),
// when set, is read in place of http.web_config (--web.config.file).
ConfigLoad parseConfig(const QByteArray& yaml, const QString& baseDir,
                       const QString& webConfigFile = {});

// Reads the configuration file at path.
ConfigLoad loadConfigFile(const QString& path, const QString& webConfigFile = {});

// "path:line:column: message", as compilers report, one line per error or warning.
QString configErrorText(const QString& path, const ConfigError& error);

// Every error, then every warning ("warning: " before its message), a line each, for the log.
QStringList configLoadText(const QString& path, const ConfigLoad& load);

} // namespace tlx::monitor
