#include "monitor/config_file.h"

#include "monitor/config_reader.h"
#include "monitor/config_sections.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace tlx::monitor {
namespace {

using namespace configfile;

void readRoot(ConfigReader& reader, const YAML::Node& root, MonitorConfig& config) {
    Fields top;
    const QString what = QStringLiteral("the configuration");
    if (!reader.fields(root, what, {"lines", "http", "mqtt", "history"}, top))
        return;
    if (reader.has(top, "lines", root, true, what))
        readLines(reader, top["lines"].value, config.lines);
    if (top.count("http") != 0)
        readHttp(reader, top["http"].value, config.http);
    if (top.count("mqtt") != 0)
        readMqtt(reader, top["mqtt"].value, config.mqtt);
    if (top.count("history") != 0)
        readHistory(reader, top["history"].value, config.history);
}

} // namespace

ConfigLoad parseConfig(const QByteArray& yaml, const QString& baseDir) {
    ConfigLoad load;
    YAML::Node root;
    try {
        root = YAML::Load(yaml.toStdString());
    } catch (const YAML::ParserException& e) {
        load.errors.append({e.mark.line + 1, e.mark.column + 1, QString::fromStdString(e.msg)});
        return load;
    }
    if (root.IsNull()) {
        load.errors.append({1, 1, QStringLiteral("the configuration is empty; it needs lines")});
        return load;
    }
    ConfigReader reader(baseDir);
    MonitorConfig config;
    try {
        readRoot(reader, root, config);
    } catch (const YAML::Exception& e) {
        reader.fail(e.mark, QString::fromStdString(e.msg));
    }
    load.errors = reader.errors;
    load.warnings = reader.warnings;
    std::stable_sort(load.errors.begin(), load.errors.end(),
                     [](const ConfigError& a, const ConfigError& b) {
                         return std::pair(a.line, a.column) < std::pair(b.line, b.column);
                     });
    if (load.errors.isEmpty())
        load.config = config;
    return load;
}

ConfigLoad loadConfigFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConfigLoad load;
        load.errors.append({0, 0, QStringLiteral("cannot read it: %1").arg(file.errorString())});
        return load;
    }
    return parseConfig(file.readAll(), QFileInfo(path).absolutePath());
}

QString configErrorText(const QString& path, const ConfigError& error) {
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
    for (ConfigError warning : load.warnings) {
        warning.message.prepend(QStringLiteral("warning: "));
        lines << configErrorText(path, warning);
    }
    return lines;
}

} // namespace tlx::monitor
