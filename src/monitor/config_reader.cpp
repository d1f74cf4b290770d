/*
 * Gives the section readers one way to take values out of YAML and to record what is wrong with
 * them. fields turns a mapping into a Fields map, and the typed methods each read one field of it,
 * returning nullopt after recording a fault. Because faults are collected and not thrown, a caller
 * can go on to the next key. The two lists only grow here, so one reader serves a whole
 * configuration.
 */
#include "monitor/config_reader.h"

#include "monitor/duration.h"

#include <QDir>

namespace tlx::monitor::configfile {

QString quoted(const YAML::Node& node) {
    if (node.IsScalar())
        return QLatin1Char('"') + QString::fromStdString(node.Scalar()) + QLatin1Char('"');
    if (node.IsSequence())
        return QStringLiteral("a list");
    if (node.IsMap())
        return QStringLiteral("a mapping");
    // A null node ends here, such as a key with nothing after its colon.
    return QStringLiteral("nothing");
}

void ConfigReader::fail(const YAML::Mark& mark, const QString& message) {
    // yaml-cpp counts lines and columns from 0. Its null mark holds -1 in both, which becomes 0,
    // the value ConfigError has for an unknown place.
    errors.append({mark.line + 1, mark.column + 1, message, {}});
}

void ConfigReader::warn(const YAML::Mark& mark, const QString& message) {
    warnings.append({mark.line + 1, mark.column + 1, message, {}});
}

bool ConfigReader::fields(const YAML::Node& node, const QString& what, const QStringList& known,
                          Fields& out) {
    if (!node.IsMap()) {
        fail(node.Mark(),
             QStringLiteral("%1 must be a mapping of keys, not %2").arg(what, quoted(node)));
        return false;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        // A key that is itself a list or a mapping becomes an empty string, which no caller lists
        // as known, so it is reported as unknown.
        const QString key =
            it->first.IsScalar() ? QString::fromStdString(it->first.Scalar()) : QString();
        if (!known.contains(key)) {
            fail(it->first.Mark(), QStringLiteral("unknown key %1 in %2; known keys: %3")
                                       .arg(quoted(it->first), what, known.join(", ")));
            continue;
        }
        // The first value stays in out, and the repeated one is only reported.
        if (out.count(key) != 0) {
            fail(it->first.Mark(), QStringLiteral("%1 is given twice in %2").arg(key, what));
            continue;
        }
        out[key] = {it->first, it->second};
    }
    // Also true after unknown or repeated keys, so that the caller still checks the ones it knows.
    return true;
}

bool ConfigReader::has(const Fields& fields, const QString& key, const YAML::Node& map,
                       bool required, const QString& what) {
    if (fields.count(key) != 0)
        return true;
    // An absent key has no place of its own, so the error points at the mapping that lacks it.
    if (required)
        fail(map.Mark(), QStringLiteral("%1 needs the key %2").arg(what, key));
    return false;
}

std::optional<QString> ConfigReader::text(const Field& field, const QString& name) {
    if (!field.value.IsScalar()) {
        fail(field.value.Mark(),
             QStringLiteral("%1 must be a text, not %2").arg(name, quoted(field.value)));
        return std::nullopt;
    }
    // A number or a flag is a scalar too: an unquoted 42 is taken as the text 42.
    return QString::fromStdString(field.value.Scalar());
}

std::optional<int> ConfigReader::whole(const Field& field, const QString& name, int low, int high) {
    bool ok = false;
    const int value =
        field.value.IsScalar() ? QString::fromStdString(field.value.Scalar()).toInt(&ok) : 0;
    // ok is false for 1.5, for 1s and for a number too large for an int, so these get the same
    // message as one out of range. Both bounds are allowed.
    if (!ok || value < low || value > high) {
        fail(field.value.Mark(), QStringLiteral("%1 must be a whole number from %2 to %3, not %4")
                                     .arg(name)
                                     .arg(low)
                                     .arg(high)
                                     .arg(quoted(field.value)));
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ConfigReader::flag(const Field& field, const QString& name) {
    bool value = false;
    // The decoder of yaml-cpp takes yes, no, on and off besides true and false.
    if (!field.value.IsScalar() || !YAML::convert<bool>::decode(field.value, value)) {
        fail(field.value.Mark(),
             QStringLiteral("%1 must be true or false, not %2").arg(name, quoted(field.value)));
        return std::nullopt;
    }
    return value;
}

std::optional<std::chrono::milliseconds> ConfigReader::duration(const Field& field,
                                                                const QString& name,
                                                                std::chrono::milliseconds low,
                                                                std::chrono::milliseconds high) {
    const auto value = field.value.IsScalar()
                           ? parseDuration(QString::fromStdString(field.value.Scalar()))
                           : std::nullopt;
    // The missing value is tested first, since the comparisons read through the optional. Both
    // bounds are allowed.
    if (!value || *value < low || *value > high) {
        fail(field.value.Mark(), QStringLiteral("%1 must be a duration from %2 to %3, in ms or "
                                                "with a unit (500ms, 1s, 2m), not %4")
                                     .arg(name)
                                     .arg(durationText(low))
                                     .arg(durationText(high))
                                     .arg(quoted(field.value)));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> ConfigReader::path(const Field& field, const QString& name) {
    const auto value = text(field, name);
    if (!value)
        return std::nullopt;
    if (value->isEmpty()) {
        fail(field.value.Mark(), QStringLiteral("%1 must name a file").arg(name));
        return std::nullopt;
    }
    // An absolute name comes back unchanged. With the folder /etc/monitor, ca.pem becomes
    // /etc/monitor/ca.pem; whether the file exists is not checked.
    return QDir(baseDir_).absoluteFilePath(*value);
}

} // namespace tlx::monitor::configfile
