/*
 * Reads the serve section of a line: the plain listener with its writers, the limits, and the
 * nested TLS listener. readServe takes tls first, because its presence decides whether listen is
 * required. Lists of writers and roles are checked to the end and then kept whole or not at all,
 * so a target never holds half a list. The certificate files are read only while the reader has no
 * errors. warnOpenServe runs afterwards on the filled line and looks at the plain listener alone.
 */
#include "monitor/config_sections.h"
#include "monitor/http/tls_files.h"

#include <QHostAddress>

namespace tlx::monitor::configfile {
namespace {

using std::chrono::milliseconds;

// writers: a list of addresses ("127.0.0.1") or networks ("10.4.0.0/16", "::1/128").
std::optional<QList<QPair<QHostAddress, int>>> writers(ConfigReader& reader, const Field& field) {
    if (!field.value.IsSequence()) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("writers must be a list of addresses or networks, as "
                                   "[\"127.0.0.1/32\"], not %1")
                        .arg(quoted(field.value)));
        return std::nullopt;
    }
    QList<QPair<QHostAddress, int>> networks;
    // One bad entry drops the whole list, but the loop goes on so that the other bad entries are
    // reported too. An empty list is valid and names no writer.
    bool ok = true;
    for (const YAML::Node& item : field.value) {
        const QString text =
            item.IsScalar() ? QString::fromStdString(item.Scalar()).trimmed() : QString();
        QPair<QHostAddress, int> network = QHostAddress::parseSubnet(text);
        // Only text without a slash gets this second try, as a single address. It becomes a
        // network of one host: 32 bits for IPv4, 128 for IPv6, so ::1 is kept as ::1/128.
        if (network.first.isNull() && !text.contains(QLatin1Char('/'))) {
            const QHostAddress single(text);
            if (!single.isNull())
                network = {single, single.protocol() == QHostAddress::IPv6Protocol ? 128 : 32};
        }
        if (network.first.isNull()) {
            reader.fail(item.Mark(), QStringLiteral("a writer must be an address or a network, as "
                                                    "127.0.0.1 or 10.4.0.0/16, not %1")
                                         .arg(quoted(item)));
            ok = false;
            continue;
        }
        networks.append(network);
    }
    if (!ok)
        return std::nullopt;
    return networks;
}

// The words must match exactly, so "Read" is refused. With writeAllowed false, "write" falls
// through to the error, whose text then leaves it out; roles pass true and no_role passes false.
std::optional<ServeRight> right(ConfigReader& reader, const YAML::Node& node, const QString& name,
                                bool writeAllowed) {
    const QString text = node.IsScalar() ? QString::fromStdString(node.Scalar()) : QString();
    if (text == QLatin1String("none"))
        return ServeRight::None;
    if (text == QLatin1String("read"))
        return ServeRight::Read;
    if (text == QLatin1String("write") && writeAllowed)
        return ServeRight::Write;
    reader.fail(node.Mark(), QStringLiteral("%1 must be %2, not %3")
                                 .arg(name,
                                      writeAllowed ? QStringLiteral("none, read or write")
                                                   : QStringLiteral("none or read (a "
                                                                    "certificate without a known "
                                                                    "role never writes)"),
                                      quoted(node)));
    return std::nullopt;
}

std::optional<QList<QPair<QString, ServeRight>>> roles(ConfigReader& reader, const Field& field) {
    if (!field.value.IsMap()) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("roles must be a mapping of roles and rights, as "
                                   "{operator: write, viewer: read}, not %1")
                        .arg(quoted(field.value)));
        return std::nullopt;
    }
    QList<QPair<QString, ServeRight>> list;
    bool ok = true;
    for (auto it = field.value.begin(); it != field.value.end(); ++it) {
        const QString role = QString::fromStdString(it->first.as<std::string>());
        const auto given =
            right(reader, it->second, QStringLiteral("the right of role %1").arg(role), true);
        // The fault was reported by right; going on lets one run show the bad right of each role.
        if (!given)
            ok = false;
        else
            list.append({role, *given});
    }
    if (!ok)
        return std::nullopt;
    return list;
}

void readServeTls(ConfigReader& reader, const YAML::Node& node, ServeTlsConfig& tls) {
    Fields f;
    const QString what = QStringLiteral("tls");
    if (!reader.fields(node, what,
                       {"listen", "cert_file", "key_file", "client_ca_file", "roles", "no_role"},
                       f))
        return;
    // Without listen, the address and port ServeTlsConfig starts with stay. 802 is only the port
    // shown in the message.
    if (f.count("listen") != 0)
        if (const auto listen = listenAddress(reader, f["listen"], 802)) {
            tls.address = listen->first;
            tls.port = listen->second;
        }
    const auto path = [&reader](const Field& field, const QString& name) {
        return reader.path(field, name);
    };
    // This loop only reports missing keys, so its result is not used; the set calls below skip a
    // key that is not there.
    for (const char* key : {"cert_file", "key_file", "client_ca_file"})
        reader.has(f, key, node, true, what);
    reader.set(f, "cert_file", tls.files.certFile, path);
    reader.set(f, "key_file", tls.files.keyFile, path);
    reader.set(f, "client_ca_file", tls.files.clientCaFile, path);
    // Set whatever the section says, and none of its known keys can change it: the rights of a TLS
    // client come from the role in its certificate.
    tls.files.requireClientCert = true;
    reader.set(f, "roles", tls.roles,
               [&reader](const Field& field, const QString&) { return roles(reader, field); });
    reader.set(f, "no_role", tls.noRole, [&reader](const Field& field, const QString& name) {
        return right(reader, field.value, name, false);
    });
    // errors covers the whole document read so far, not just this section. A fault in an earlier
    // line therefore also puts off reading the files, and their own faults show up once the others
    // are gone.
    if (!reader.errors.isEmpty() || tls.files.certFile.isEmpty() || tls.files.keyFile.isEmpty() ||
        tls.files.clientCaFile.isEmpty())
        return;
    http::TlsFileError error;
    // error.key picks the field whose place the message gets, so it must be one of the keys of
    // this section.
    if (!http::readTlsFiles(tls.files, &error))
        reader.fail(f[error.key].value.Mark(), error.why);
}

} // namespace

void readServe(ConfigReader& reader, const YAML::Node& node, ServeConfig& serve) {
    Fields f;
    const QString what = QStringLiteral("serve");
    if (!reader.fields(node, what,
                       {"listen", "writers", "max_age", "max_connections", "idle_timeout",
                        "max_in_flight", "forwards_per_round", "tls"},
                       f))
        return;
    // serve.tls is set as soon as the key is there, even if its content had faults, so a bad tls
    // section does not bring a second error about a missing listen.
    if (f.count("tls") != 0) {
        ServeTlsConfig tls;
        readServeTls(reader, f["tls"].value, tls);
        serve.tls = tls;
    }
    // With TLS the plain listener is there only when asked for.
    serve.address.reset();
    // Without tls, a missing listen is an error. With tls it is allowed, and address stays empty,
    // which warnOpenServe takes as no plain listener.
    if (reader.has(f, "listen", node, !serve.tls, what))
        if (const auto listen = listenAddress(reader, f["listen"], 1502)) {
            serve.address = listen->first;
            serve.port = listen->second;
        }
    reader.set(f, "writers", serve.writers,
               [&reader](const Field& field, const QString&) { return writers(reader, field); });
    reader.set(f, "max_age", serve.maxAge, [&reader](const Field& field, const QString& name) {
        return reader.duration(field, name, milliseconds(100), milliseconds(3'600'000));
    });
    // This count and the two below start at 1, so 0 is refused rather than taken to mean no limit.
    reader.set(f, "max_connections", serve.maxConnections,
               [&reader](const Field& field, const QString& name) {
                   return reader.whole(field, name, 1, 1024);
               });
    reader.set(
        f, "idle_timeout", serve.idleTimeout, [&reader](const Field& field, const QString& name) {
            // From one second to one day: 86,400,000 ms is 24 hours.
            return reader.duration(field, name, milliseconds(1000), milliseconds(86'400'000));
        });
    reader.set(f, "max_in_flight", serve.maxInFlight,
               [&reader](const Field& field, const QString& name) {
                   return reader.whole(field, name, 1, 64);
               });
    reader.set(f, "forwards_per_round", serve.forwardsPerRound,
               [&reader](const Field& field, const QString& name) {
                   return reader.whole(field, name, 1, 32);
               });
}

void warnOpenServe(ConfigReader& reader, const YAML::Node& where, const LineConfig& line) {
    // Without a plain address or without writers nobody can write over the plain listener. A tls
    // section does not silence the warning, since the plain listener may be open beside it.
    if (!line.serve || !line.serve->address || line.serve->writers.isEmpty())
        return;
    if (QHostAddress(*line.serve->address).isLoopback())
        return;
    reader.warn(where.Mark(),
                QStringLiteral("line %1 lets clients write through %2 beyond this machine without "
                               "TLS: its writers are known by their address alone; see serve.tls")
                    .arg(line.name, *line.serve->address));
}

} // namespace tlx::monitor::configfile
