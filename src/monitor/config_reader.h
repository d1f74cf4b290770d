#pragma once

#include "monitor/config_file.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <yaml-cpp/yaml.h>

#include <chrono>
#include <map>
#include <optional>
#include <utility>

namespace tlx::monitor::configfile {

struct Field {
    YAML::Node key;
    YAML::Node value;
};
using Fields = std::map<QString, Field>;

// A node as a message shows it: "text" in quotes, a list, a mapping or nothing.
QString quoted(const YAML::Node& node);

// Walks the document and collects every fault with its place, so one run reports them all. It
// checks what every section shares: the keys of a mapping and the kinds of value; each section
// (config_sections.h) checks its own rules with it.
class ConfigReader {
public:
    explicit ConfigReader(QString baseDir) : baseDir_(std::move(baseDir)) {}

    QList<ConfigError> errors;
    QList<ConfigError> warnings;

    // The configuration's folder: relative file names and ports/comN are taken from it.
    const QString& baseDir() const { return baseDir_; }

    void fail(const YAML::Mark& mark, const QString& message);
    void warn(const YAML::Mark& mark, const QString& message);

    // The keys of a mapping; unknown and repeated keys are errors. False when it is no mapping.
    bool fields(const YAML::Node& node, const QString& what, const QStringList& known, Fields& out);
    // Whether the field is there; a missing required one is an error at its mapping.
    bool has(const Fields& fields, const QString& key, const YAML::Node& map, bool required,
             const QString& what);

    std::optional<QString> text(const Field& field, const QString& name);
    std::optional<int> whole(const Field& field, const QString& name, int low, int high);
    std::optional<bool> flag(const Field& field, const QString& name);
    std::optional<std::chrono::milliseconds> duration(const Field& field, const QString& name,
                                                      std::chrono::milliseconds low,
                                                      std::chrono::milliseconds high);
    // A file name; a relative one is taken from the configuration's folder.
    std::optional<QString> path(const Field& field, const QString& name);

    // The field's value into target when the field is there and read holds it.
    template <typename T, typename Read>
    void set(const Fields& fields, const QString& key, T& target, Read read) {
        const auto it = fields.find(key);
        if (it == fields.end())
            return;
        if (auto value = read(it->second, key))
            target = *value;
    }

private:
    QString baseDir_;
};

} // namespace tlx::monitor::configfile
