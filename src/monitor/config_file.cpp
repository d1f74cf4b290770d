/*
 * Turns the YAML text of a configuration into a MonitorConfig, or into a list of faults with their
 * places. loadConfigFile reads the bytes and hands them to parseConfig, which loads the YAML, lets
 * readRoot pass each section to its reader, and sorts the errors found. One ConfigReader goes
 * through the sections and collects their faults, so a bad value in one does not keep the next
 * from being checked. configErrorText and configLoadText turn the outcome into lines of text.
 */
#include "monitor/config_file.h"

#include "monitor/config_reader.h"
#include "monitor/config_sections.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace tlx::monitor {
namespace {

using namespace configfile;

void readRoot(ConfigReader& reader, const YAML::Node& root, MonitorConfig& config,
              const QString& webConfigFile) {
    Fields top;
    const QString what = QStringLiteral("the configuration");
    if (!reader.fields(root, what, {"lines", "http", "mqtt", "history"}, top))
        return;
    if (reader.has(top, "lines", root, true, what))
        readLines(reader, top["lines"].value, config.lines);
    if (top.count("http") != 0)
        readHttp(reader, top["http"].value, config.http);
    // Comes after readHttp so that the caller's name wins over http.web_config, and outside its
    // condition so that it holds without an http section too.
    if (!webConfigFile.isEmpty())
        config.http.webConfigFile = webConfigFile;
    if (!config.http.webConfigFile.isEmpty())
        readWebConfig(reader, config.http.webConfigFile, config.http.web);
    // Must follow readWebConfig, because the users and the client certificate rule it looks at are
    // filled in there. Without an http section the warning points at the root.
    warnOpenHttp(reader, top.count("http") != 0 ? top["http"].key : root, config.http);
    if (top.count("mqtt") != 0)
        readMqtt(reader, top["mqtt"].value, config.mqtt);
    if (top.count("history") != 0)
        readHistory(reader, top["history"].value, config.history);
}

} // namespace

ConfigLoad parseConfig(const QByteArray& yaml, const QString& baseDir,
                       const QString& webConfigFile) {
    ConfigLoad load;
    YAML::Node root;
    try {
        root = YAML::Load(yaml.toStdString());
    } catch (const YAML::ParserException& e) {
        load.errors.append({e.mark.line + 1, e.mark.column + 1, QString::fromStdString(e.msg), {}});
        return load;
    }
    if (root.IsNull()) {
        load.errors.append(
            {1, 1, QStringLiteral("the configuration is empty; it needs lines"), {}});
        return load;
    }
    ConfigReader reader(baseDir);
    MonitorConfig config;
    try {
        readRoot(reader, root, config, webConfigFile);
    } catch (const YAML::Exception& e) {
        // Faults collected before the exception stay in the reader, and this one joins them.
        reader.fail(e.mark, QString::fromStdString(e.msg));
    }
    load.errors = reader.errors;
    load.warnings = reader.warnings;
    // Sections are read in a fixed order, not the file's, so the errors are sorted by place. An
    // empty file name sorts first, which puts the configuration's own faults ahead of the web
    // configuration's; faults at the same place keep the order they were found in.
    std::stable_sort(
        load.errors.begin(), load.errors.end(), [](const ConfigError& a, const ConfigError& b) {
            return std::tuple(a.file, a.line, a.column) < std::tuple(b.file, b.line, b.column);
        });
    if (load.errors.isEmpty())
        load.config = config;
    return load;
}

ConfigLoad loadConfigFile(const QString& path, const QString& webConfigFile) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConfigLoad load;
        load.errors.append(
            {0, 0, QStringLiteral("cannot read it: %1").arg(file.errorString()), {}});
        return load;
    }
    return parseConfig(file.readAll(), QFileInfo(path).absolutePath(), webConfigFile);
}

QString configErrorText(const QString& configPath, const ConfigError& error) {
    const QString& path = error.file.isEmpty() ? configPath : error.file;
    if (error.line == 0)
        return QStringLiteral("%1: %2").arg(path, error.message);
    return QStringLiteral("%1:%2:%3: %4")
        .arg(path)
        .arg(error.line)
        .arg(error.column)
        .arg(error.message);
}

QStringList configLoadText(const QString& path, const ConfigLoad& load) {
    QStringList lines;
    for (const ConfigError& error : load.errors)
        lines << configErrorText(path, error);
    // Taken by value: the prefix goes into a copy, and load keeps its messages.
    for (ConfigError warning : load.warnings) {
        warning.message.prepend(QStringLiteral("warning: "));
        lines << configErrorText(path, warning);
    }
    return lines;
}

} // namespace tlx::monitor
