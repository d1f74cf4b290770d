#include "monitor/config_sections.h"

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
    bool ok = true;
    for (const YAML::Node& item : field.value) {
        const QString text =
            item.IsScalar() ? QString::fromStdString(item.Scalar()).trimmed() : QString();
        QPair<QHostAddress, int> network = QHostAddress::parseSubnet(text);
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

} // namespace

void readServe(ConfigReader& reader, const YAML::Node& node, ServeConfig& serve) {
    Fields f;
    const QString what = QStringLiteral("serve");
    if (!reader.fields(node, what,
                       {"listen", "writers", "max_age", "max_connections", "idle_timeout",
                        "max_in_flight", "forwards_per_round"},
                       f))
        return;
    if (reader.has(f, "listen", node, true, what))
        if (const auto listen = listenAddress(reader, f["listen"], 1502)) {
            serve.address = listen->first;
            serve.port = listen->second;
        }
    reader.set(f, "writers", serve.writers,
               [&reader](const Field& field, const QString&) { return writers(reader, field); });
    reader.set(f, "max_age", serve.maxAge, [&reader](const Field& field, const QString& name) {
        return reader.duration(field, name, milliseconds(100), milliseconds(3'600'000));
    });
    reader.set(f, "max_connections", serve.maxConnections,
               [&reader](const Field& field, const QString& name) {
                   return reader.whole(field, name, 1, 1024);
               });
    reader.set(
        f, "idle_timeout", serve.idleTimeout, [&reader](const Field& field, const QString& name) {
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

} // namespace tlx::monitor::configfile
