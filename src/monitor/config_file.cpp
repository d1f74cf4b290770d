#include "monitor/config_file.h"

#include "line/endpoint_file.h"
#include "modbus/line_open.h"
#include "monitor/duration.h"
#include "monitor/line_load.h"
#include "protocol/protocol.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <utility>

namespace tlx::monitor {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

struct Field {
    YAML::Node key;
    YAML::Node value;
};
using Fields = std::map<QString, Field>;

QString quoted(const YAML::Node& node) {
    if (node.IsScalar())
        return QLatin1Char('"') + QString::fromStdString(node.Scalar()) + QLatin1Char('"');
    if (node.IsSequence())
        return QStringLiteral("a list");
    if (node.IsMap())
        return QStringLiteral("a mapping");
    return QStringLiteral("nothing");
}

// Walks the document and collects every fault with its place, so one run reports them all.
class Reader {
public:
    explicit Reader(QString baseDir) : baseDir_(std::move(baseDir)) {}

    QList<ConfigError> errors;
    QList<ConfigError> warnings;

    void fail(const YAML::Mark& mark, const QString& message) {
        errors.append({mark.line + 1, mark.column + 1, message});
    }

    // The keys of a mapping; unknown and repeated keys are errors. False when it is no mapping.
    bool fields(const YAML::Node& node, const QString& what, const QStringList& known,
                Fields& out) {
        if (!node.IsMap()) {
            fail(node.Mark(),
                 QStringLiteral("%1 must be a mapping of keys, not %2").arg(what, quoted(node)));
            return false;
        }
        for (auto it = node.begin(); it != node.end(); ++it) {
            const QString key =
                it->first.IsScalar() ? QString::fromStdString(it->first.Scalar()) : QString();
            if (!known.contains(key)) {
                fail(it->first.Mark(), QStringLiteral("unknown key %1 in %2; known keys: %3")
                                           .arg(quoted(it->first), what, known.join(", ")));
                continue;
            }
            if (out.count(key) != 0) {
                fail(it->first.Mark(), QStringLiteral("%1 is given twice in %2").arg(key, what));
                continue;
            }
            out[key] = {it->first, it->second};
        }
        return true;
    }

    // Whether the field is there; a missing required one is an error at its mapping.
    bool has(const Fields& fields, const QString& key, const YAML::Node& map, bool required,
             const QString& what) {
        if (fields.count(key) != 0)
            return true;
        if (required)
            fail(map.Mark(), QStringLiteral("%1 needs the key %2").arg(what, key));
        return false;
    }

    std::optional<QString> text(const Field& field, const QString& name) {
        if (!field.value.IsScalar()) {
            fail(field.value.Mark(),
                 QStringLiteral("%1 must be a text, not %2").arg(name, quoted(field.value)));
            return std::nullopt;
        }
        return QString::fromStdString(field.value.Scalar());
    }

    std::optional<int> whole(const Field& field, const QString& name, int low, int high) {
        bool ok = false;
        const int value =
            field.value.IsScalar() ? QString::fromStdString(field.value.Scalar()).toInt(&ok) : 0;
        if (!ok || value < low || value > high) {
            fail(field.value.Mark(),
                 QStringLiteral("%1 must be a whole number from %2 to %3, not %4")
                     .arg(name)
                     .arg(low)
                     .arg(high)
                     .arg(quoted(field.value)));
            return std::nullopt;
        }
        return value;
    }

    std::optional<bool> flag(const Field& field, const QString& name) {
        bool value = false;
        if (!field.value.IsScalar() || !YAML::convert<bool>::decode(field.value, value)) {
            fail(field.value.Mark(),
                 QStringLiteral("%1 must be true or false, not %2").arg(name, quoted(field.value)));
            return std::nullopt;
        }
        return value;
    }

    std::optional<milliseconds> duration(const Field& field, const QString& name, milliseconds low,
                                         milliseconds high) {
        const auto value = field.value.IsScalar()
                               ? parseDuration(QString::fromStdString(field.value.Scalar()))
                               : std::nullopt;
        if (!value || *value < low || *value > high) {
            fail(field.value.Mark(),
                 QStringLiteral("%1 must be a duration from %2 to %3, in ms or with a unit "
                                "(500ms, 1s, 2m), not %4")
                     .arg(name)
                     .arg(durationText(low))
                     .arg(durationText(high))
                     .arg(quoted(field.value)));
            return std::nullopt;
        }
        return value;
    }

    // A file name; a relative one is taken from the configuration's folder.
    std::optional<QString> path(const Field& field, const QString& name) {
        const auto value = text(field, name);
        if (!value)
            return std::nullopt;
        if (value->isEmpty()) {
            fail(field.value.Mark(), QStringLiteral("%1 must name a file").arg(name));
            return std::nullopt;
        }
        return QDir(baseDir_).absoluteFilePath(*value);
    }

    // A topic level or several ("tlx3097", "site/hall"): no wildcards, no empty level.
    std::optional<QString> topic(const Field& field, const QString& name) {
        const auto value = text(field, name);
        if (!value)
            return std::nullopt;
        static const QRegularExpression form(QStringLiteral("^[^/+#\\s]+(/[^/+#\\s]+)*$"));
        if (!form.match(*value).hasMatch()) {
            fail(field.value.Mark(),
                 QStringLiteral("%1 must be topic levels without + or #, blanks or empty levels, "
                                "not %2")
                     .arg(name, quoted(field.value)));
            return std::nullopt;
        }
        return value;
    }

    template <typename T, typename Read>
    void set(const Fields& fields, const QString& key, T& target, Read read) {
        const auto it = fields.find(key);
        if (it == fields.end())
            return;
        if (auto value = read(it->second, key))
            target = *value;
    }

    void readRoot(const YAML::Node& root, MonitorConfig& config) {
        Fields top;
        if (!fields(root, QStringLiteral("the configuration"), {"lines", "http", "mqtt", "history"},
                    top))
            return;
        if (has(top, "lines", root, true, QStringLiteral("the configuration")))
            readLines(top["lines"].value, config.lines);
        if (top.count("http") != 0)
            readHttp(top["http"].value, config.http);
        if (top.count("mqtt") != 0)
            readMqtt(top["mqtt"].value, config.mqtt);
        if (top.count("history") != 0)
            readHistory(top["history"].value, config.history);
    }

    void readHistory(const YAML::Node& node, HistoryConfig& history) {
        Fields f;
        if (!fields(node, QStringLiteral("history"), {"path", "retention"}, f))
            return;
        set(f, "path", history.path,
            [this](const Field& field, const QString& name) { return path(field, name); });
        set(f, "retention", history.retention, [this](const Field& field, const QString& name) {
            return duration(field, name, hours(24), hours(24 * 3650));
        });
    }

    void readLines(const YAML::Node& node, QList<LineConfig>& lines) {
        if (!node.IsSequence() || node.size() == 0) {
            fail(node.Mark(), QStringLiteral("lines must be a list of one line or more, not %1")
                                  .arg(quoted(node)));
            return;
        }
        QSet<QString> names;
        QSet<QString> endpoints;
        for (const YAML::Node& item : node) {
            LineConfig line;
            Fields f;
            const QString what = QStringLiteral("a line");
            if (!fields(item, what,
                        {"name", "port", "baud", "interval", "timeout", "retries", "stations"}, f))
                continue;
            if (has(f, "name", item, true, what))
                readLineName(f["name"], names, line.name);
            if (has(f, "port", item, true, what))
                readEndpoint(f["port"], endpoints, line.endpoint);
            set(f, "baud", line.baud,
                [this](const Field& field, const QString& name) { return baud(field, name); });
            set(f, "interval", line.interval, [this](const Field& field, const QString& name) {
                return duration(field, name, milliseconds(100), milliseconds(3'600'000));
            });
            set(f, "timeout", line.timeout, [this](const Field& field, const QString& name) {
                return duration(field, name, milliseconds(10), milliseconds(10'000));
            });
            set(f, "retries", line.retries, [this](const Field& field, const QString& name) {
                return whole(field, name, 0, 5);
            });
            if (has(f, "stations", item, true, what))
                readStations(f["stations"].value, line.stations);
            if (const QString load = lineLoadWarning(line, baseDir_); !load.isEmpty())
                warnings.append({item.Mark().line + 1, item.Mark().column + 1, load});
            lines.append(line);
        }
    }

    void readLineName(const Field& field, QSet<QString>& names, QString& target) {
        const auto name = text(field, QStringLiteral("name"));
        if (!name)
            return;
        // The name is a Prometheus label value and an MQTT topic level.
        static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
        if (!form.match(*name).hasMatch()) {
            fail(field.value.Mark(),
                 QStringLiteral("name must be 1 to 32 letters, digits, _ or -, not %1")
                     .arg(quoted(field.value)));
            return;
        }
        if (names.contains(*name)) {
            fail(field.value.Mark(), QStringLiteral("the line name %1 is used twice").arg(*name));
            return;
        }
        names.insert(*name);
        target = *name;
    }

    void readEndpoint(const Field& field, QSet<QString>& endpoints, QString& target) {
        const auto endpoint = text(field, QStringLiteral("port"));
        if (!endpoint)
            return;
        // As the poller will open it: a ports/comN entry beside the file may name a URL.
        const line::EndpointParse parsed = modbus::endpointFor(*endpoint, baseDir_);
        if (!parsed.endpoint) {
            fail(field.value.Mark(),
                 QStringLiteral("port %1: %2")
                     .arg(quoted(field.value), line::endpointErrorText(parsed.error)));
            return;
        }
        // Two pollers on one line would talk over each other, however each names it.
        const QString identity = line::endpointIdentity(*parsed.endpoint);
        if (endpoints.contains(identity)) {
            fail(field.value.Mark(),
                 QStringLiteral("port %1 is polled by another line already").arg(*endpoint));
            return;
        }
        endpoints.insert(identity);
        target = *endpoint;
    }

    std::optional<int> baud(const Field& field, const QString& name) {
        const auto& rates = protocol::BaudRates;
        bool ok = false;
        const int value =
            field.value.IsScalar() ? QString::fromStdString(field.value.Scalar()).toInt(&ok) : 0;
        if (ok && std::find(rates.begin(), rates.end(), value) != rates.end())
            return value;
        QStringList known;
        for (const int rate : rates)
            known << QString::number(rate);
        fail(field.value.Mark(), QStringLiteral("%1 must be one of %2, not %3")
                                     .arg(name, known.join(", "), quoted(field.value)));
        return std::nullopt;
    }

    void readStations(const YAML::Node& node, QList<StationConfig>& stations) {
        if (!node.IsSequence() || node.size() == 0) {
            fail(node.Mark(),
                 QStringLiteral("stations must be a list of one station or more, not %1")
                     .arg(quoted(node)));
            return;
        }
        QSet<int> seen;
        for (const YAML::Node& item : node) {
            StationConfig station;
            Fields f;
            const QString what = QStringLiteral("a station");
            if (!fields(item, what, {"station", "name", "location"}, f))
                continue;
            if (has(f, "station", item, true, what)) {
                const auto number = whole(f["station"], QStringLiteral("station"),
                                          protocol::FirstStation, protocol::LastStation);
                if (number && seen.contains(*number))
                    fail(f["station"].value.Mark(),
                         QStringLiteral("station %1 is on this line twice").arg(*number));
                else if (number) {
                    seen.insert(*number);
                    station.station = *number;
                }
            }
            set(f, "name", station.name,
                [this](const Field& field, const QString& name) { return text(field, name); });
            set(f, "location", station.location,
                [this](const Field& field, const QString& name) { return text(field, name); });
            stations.append(station);
        }
    }

    void readHttp(const YAML::Node& node, HttpConfig& http) {
        Fields f;
        if (!fields(node, QStringLiteral("http"), {"listen"}, f) || f.count("listen") == 0)
            return;
        const Field& field = f["listen"];
        const auto listen = text(field, QStringLiteral("listen"));
        if (!listen)
            return;
        // "127.0.0.1:9797", "[::1]:9797", "0.0.0.0:9797".
        static const QRegularExpression form(
            QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+|localhost)):([0-9]{1,5})$"));
        const auto match = form.match(*listen);
        const QString host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const int port = match.captured(3).toInt();
        const bool address = host == QLatin1String("localhost") || !QHostAddress(host).isNull();
        if (!match.hasMatch() || !address || port > 65535) {
            fail(field.value.Mark(),
                 QStringLiteral("listen must be an address and a port (0: any free one), as "
                                "127.0.0.1:9797 or [::1]:9797, not %1")
                     .arg(quoted(field.value)));
            return;
        }
        http.address = host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
        http.port = static_cast<quint16>(port);
    }

    void readMqtt(const YAML::Node& node, MqttConfig& mqtt) {
        mqtt.enabled = true;
        if (node.IsNull())
            return; // "mqtt:" alone: the broker on this machine, with every default
        Fields f;
        if (!fields(node, QStringLiteral("mqtt"),
                    {"host", "port", "client_id", "topic_prefix", "discovery", "discovery_prefix",
                     "credentials_file", "ca_file", "keepalive", "qos"},
                    f))
            return;
        const auto nonEmptyText = [this](const Field& field,
                                         const QString& name) -> std::optional<QString> {
            auto value = text(field, name);
            if (value && value->isEmpty()) {
                fail(field.value.Mark(), QStringLiteral("%1 must not be empty").arg(name));
                return std::nullopt;
            }
            return value;
        };
        set(f, "host", mqtt.host, nonEmptyText);
        set(f, "port", mqtt.port, [this](const Field& field, const QString& name) {
            const auto port = whole(field, name, 1, 65535);
            return port ? std::optional<quint16>(static_cast<quint16>(*port)) : std::nullopt;
        });
        set(f, "client_id", mqtt.clientId,
            [this](const Field& field, const QString& name) -> std::optional<QString> {
                auto value = text(field, name);
                // It is a topic level of the monitor's status as well.
                static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
                if (value && !form.match(*value).hasMatch()) {
                    fail(field.value.Mark(),
                         QStringLiteral("%1 must be 1 to 64 letters, digits, _ or -, not %2")
                             .arg(name, quoted(field.value)));
                    return std::nullopt;
                }
                return value;
            });
        set(f, "topic_prefix", mqtt.topicPrefix,
            [this](const Field& field, const QString& name) { return topic(field, name); });
        set(f, "discovery", mqtt.discovery,
            [this](const Field& field, const QString& name) { return flag(field, name); });
        set(f, "discovery_prefix", mqtt.discoveryPrefix,
            [this](const Field& field, const QString& name) { return topic(field, name); });
        set(f, "credentials_file", mqtt.credentialsFile,
            [this](const Field& field, const QString& name) { return path(field, name); });
        set(f, "ca_file", mqtt.caFile,
            [this](const Field& field, const QString& name) { return path(field, name); });
        set(f, "keepalive", mqtt.keepAliveSeconds,
            [this](const Field& field, const QString& name) -> std::optional<int> {
                // 0: no keep-alive; libmosquitto takes no less than 5 seconds otherwise.
                if (field.value.IsScalar() && field.value.Scalar() == "0")
                    return 0;
                return whole(field, name, 5, 65535);
            });
        set(f, "qos", mqtt.qos,
            [this](const Field& field, const QString& name) { return whole(field, name, 0, 2); });
    }

private:
    QString baseDir_;
};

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
    Reader reader(baseDir);
    MonitorConfig config;
    try {
        reader.readRoot(root, config);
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

} // namespace tlx::monitor
