/*
 * Reads the http section of the configuration and warns when it leaves the monitor open to the
 * network. listenAddress reports a bad value through the reader and returns nothing, so readHttp
 * then keeps the address and port already in http. warnOpenHttp needs http.web filled in first,
 * which readHttp does not do.
 */
#include "monitor/config_sections.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace tlx::monitor::configfile {

void readHttp(ConfigReader& reader, const YAML::Node& node, HttpConfig& http) {
    Fields f;
    if (!reader.fields(node, QStringLiteral("http"), {"listen", "web_config"}, f))
        return;
    reader.set(
        f, "web_config", http.webConfigFile,
        [&reader](const Field& field, const QString& name) { return reader.path(field, name); });
    if (f.count("listen") == 0)
        return;
    if (const auto listen = listenAddress(reader, f["listen"], 9797)) {
        http.address = listen->first;
        http.port = listen->second;
    }
}

std::optional<std::pair<QString, quint16>> listenAddress(ConfigReader& reader, const Field& field,
                                                         quint16 example) {
    const auto listen = reader.text(field, QStringLiteral("listen"));
    if (!listen)
        return std::nullopt;
    // "127.0.0.1:9797", "[::1]:9797", "0.0.0.0:9797".
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+|localhost)):([0-9]{1,5})$"));
    // [::1]:9797 gives host ::1 without its brackets and port 9797. Without a match the captures
    // are empty and port is 0, which hasMatch() catches below.
    const auto match = form.match(*listen);
    const QString host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    const int port = match.captured(3).toInt();
    const bool address = host == QLatin1String("localhost") || !QHostAddress(host).isNull();
    // Five digits let 99999 through the pattern, so the range is checked here.
    if (!match.hasMatch() || !address || port > 65535) {
        reader.fail(field.value.Mark(),
                    QStringLiteral("listen must be an address and a port (0: any free one), as "
                                   "127.0.0.1:%1 or [::1]:%1, not %2")
                        .arg(example)
                        .arg(quoted(field.value)));
        return std::nullopt;
    }
    // QHostAddress parses literals only, so localhost is stored as an address that warnOpenHttp
    // can parse.
    return std::pair{host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host,
                     static_cast<quint16>(port)};
}

void warnOpenHttp(ConfigReader& reader, const YAML::Node& where, const HttpConfig& http) {
    const QHostAddress address(http.address);
    const bool clientCertificates = http.web.tls && http.web.tls->requireClientCert;
    if (address.isLoopback() || !http.web.users.isEmpty() || clientCertificates)
        return;
    reader.warn(where.Mark(),
                QStringLiteral("the monitor listens on %1 beyond this machine, and neither users "
                               "nor client certificates keep anyone from reading every sensor; "
                               "see http.web_config")
                    .arg(http.address));
}

} // namespace tlx::monitor::configfile
