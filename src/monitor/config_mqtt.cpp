/*
 * Reads the mqtt section, whose mere presence turns MQTT on. Each value goes through
 * ConfigReader::set with a rule that either yields the value or reports a fault and leaves the
 * default. The rules for topics, the client id, the host and the keep-alive are here, while plain
 * ranges, flags and file names use the reader's own. Which certificate keys must come together is
 * checked once the file names are read.
 */
#include "monitor/config_sections.h"

#include <QRegularExpression>

namespace tlx::monitor::configfile {
namespace {

// A topic level or several ("tlx3097", "site/hall"): no wildcards, no empty level, and not the
// brokers' own "$" topics.
std::optional<QString> topic(ConfigReader& reader, const Field& field, const QString& name) {
    const auto value = reader.text(field, name);
    if (!value)
        return std::nullopt;
    // A slash needs characters on both sides, so site/hall passes, while /site, site/ and
    // site//hall do not.
    static const QRegularExpression form(QStringLiteral("^[^/+#\\s\\x00]+(/[^/+#\\s\\x00]+)*$"));
    if (!form.match(*value).hasMatch()) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("%1 must be topic levels without + or #, blanks or empty "
                                   "levels, not %2")
                        .arg(name, quoted(field.value)));
        return std::nullopt;
    }
    // Only the first character counts: $SYS/x fits the form and is refused here, while site/$x
    // passes.
    if (value->startsWith(u'$')) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("%1 %2 starts with $, which brokers keep for themselves")
                        .arg(name, quoted(field.value)));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> clientId(ConfigReader& reader, const Field& field, const QString& name) {
    auto value = reader.text(field, name);
    // It is a topic level of the monitor's status as well.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // When text has refused the value, its error is recorded already, and the empty optional falls
    // through to the return below.
    if (value && !form.match(*value).hasMatch()) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("%1 must be 1 to 64 letters, digits, _ or -, not %2")
                        .arg(name, quoted(field.value)));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> host(ConfigReader& reader, const Field& field, const QString& name) {
    auto value = reader.text(field, name);
    // Only emptiness is checked; whether the name can be resolved is not known at this point.
    if (value && value->isEmpty()) {
        reader.fail(field.value.Mark(), QStringLiteral("%1 must not be empty").arg(name));
        return std::nullopt;
    }
    return value;
}

std::optional<int> keepAlive(ConfigReader& reader, const Field& field, const QString& name) {
    // 0: no keep-alive; libmosquitto takes no less than 5 seconds otherwise.
    if (field.value.IsScalar() && field.value.Scalar() == "0")
        return 0;
    // The 0 above is compared as text, so 00 comes here and is refused, as 1 to 4 are.
    return reader.whole(field, name, 5, 65535);
}

} // namespace

void readMqtt(ConfigReader& reader, const YAML::Node& node, MqttConfig& mqtt) {
    // Set ahead of the returns below, so that a bare key enables MQTT as well.
    mqtt.enabled = true;
    if (node.IsNull())
        return; // "mqtt:" alone: the broker on this machine, with every default
    Fields f;
    if (!reader.fields(node, QStringLiteral("mqtt"),
                       {"host", "port", "client_id", "topic_prefix", "discovery",
                        "discovery_prefix", "credentials_file", "ca_file", "cert_file", "key_file",
                        "keepalive", "qos"},
                       f))
        return;
    // Each rule as set takes it: the field and its key.
    const auto with = [&reader](auto rule) {
        // rule is copied into the lambda because it is a parameter of with, gone by the time set
        // calls the result.
        return [&reader, rule](const Field& field, const QString& name) {
            return rule(reader, field, name);
        };
    };
    const auto path = [&reader](const Field& field, const QString& name) {
        return reader.path(field, name);
    };
    reader.set(f, "host", mqtt.host, with(host));
    reader.set(f, "port", mqtt.port, [&reader](const Field& field, const QString& name) {
        const auto port = reader.whole(field, name, 1, 65535);
        // The range has been checked, so the cast to 16 bits loses nothing.
        return port ? std::optional<quint16>(static_cast<quint16>(*port)) : std::nullopt;
    });
    reader.set(f, "client_id", mqtt.clientId, with(clientId));
    reader.set(f, "topic_prefix", mqtt.topicPrefix, with(topic));
    reader.set(f, "discovery", mqtt.discovery, [&reader](const Field& field, const QString& name) {
        return reader.flag(field, name);
    });
    reader.set(f, "discovery_prefix", mqtt.discoveryPrefix, with(topic));
    reader.set(f, "credentials_file", mqtt.credentialsFile, path);
    reader.set(f, "ca_file", mqtt.caFile, path);
    reader.set(f, "cert_file", mqtt.certFile, path);
    reader.set(f, "key_file", mqtt.keyFile, path);
    // A client certificate goes with its key, over TLS.
    for (const auto& [given, missing] :
         {std::pair("cert_file", "key_file"), std::pair("key_file", "cert_file"),
          std::pair("cert_file", "ca_file")}) {
        // Looks at which keys are given, not at whether their values were accepted, so a refused
        // value does not cause a second error here. A cert_file alone gives two errors, for
        // key_file and for ca_file; a ca_file alone gives none.
        if (f.count(given) != 0 && f.count(missing) == 0)
            reader.fail(f[given].key.Mark(),
                        QStringLiteral("mqtt %1 needs %2 as well").arg(given, missing));
    }
    reader.set(f, "keepalive", mqtt.keepAliveSeconds, with(keepAlive));
    reader.set(f, "qos", mqtt.qos, [&reader](const Field& field, const QString& name) {
        // The three quality of service levels of MQTT.
        return reader.whole(field, name, 0, 2);
    });
}

} // namespace tlx::monitor::configfile
