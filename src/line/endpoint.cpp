/*
 * Turns the text of a network URL into an Endpoint and back, and words each parse error for the
 * user. parseEndpointUrl works from left to right: scheme, trailing slash, host through splitHost,
 * then port through portNumber, and the first part that fails ends the parse without an endpoint.
 * hostAndPort puts back the brackets splitHost took off an IPv6 host. No name is looked up and no
 * connection made.
 */
#include "line/endpoint.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

namespace tlx::line {
namespace {

const QString RtuOverTcpScheme = QStringLiteral("rtuovertcp");
const QString ModbusTcpScheme = QStringLiteral("tcp");
const QString ModbusTcpSecurityScheme = QStringLiteral("mbaps");

// Labels of letters, digits and hyphens, dot-separated, as host names are (RFC 1123).
bool isHostName(const QString& host) {
    // The lookahead limits the whole name to 253 characters. Each label has at most 1 + 61 + 1 =
    // 63 and cannot begin or end with a hyphen; one dot may end the name.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return name.match(host).hasMatch();
}

bool isIpv4Shaped(const QString& host) {
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    return dotted.match(host).hasMatch();
}

// The error must be looked at first: host and rest count only when it is None.
struct HostPart {
    QString host;
    QString rest; // what follows the host: empty or ":PORT..."
    EndpointError error = EndpointError::None;
};

// "[::1]:502" gives host "::1" and rest ":502"; "plc" gives an empty rest. The rest is not checked
// here, so "[::1]x" passes with rest "x" and the caller refuses it.
HostPart splitHost(const QString& authority) {
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {{}, {}, EndpointError::BadHost};
        const QString inside = authority.mid(1, close - 1);
        QHostAddress address;
        if (!address.setAddress(inside) || address.protocol() != QHostAddress::IPv6Protocol)
            return {{}, {}, EndpointError::BadHost};
        return {inside, authority.mid(close + 1), EndpointError::None};
    }
    // A second colon: an IPv6 address without its brackets.
    if (authority.count(QLatin1Char(':')) > 1)
        return {{}, {}, EndpointError::BadHost};
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? authority : authority.left(colon);
    const QString rest = colon < 0 ? QString() : authority.mid(colon);
    if (host.isEmpty())
        return {{}, {}, EndpointError::MissingHost};
    if (isIpv4Shaped(host)) {
        QHostAddress address;
        // The dots are counted apart from Qt's parse, so a short form such as 10.1 is refused
        // whatever Qt makes of it.
        const bool ok = address.setAddress(host) &&
                        address.protocol() == QHostAddress::IPv4Protocol &&
                        host.count(QLatin1Char('.')) == 3;
        return {host, rest, ok ? EndpointError::None : EndpointError::BadHost};
    }
    if (!isHostName(host))
        return {{}, {}, EndpointError::BadHost};
    return {host, rest, EndpointError::None};
}

std::optional<quint16> portNumber(const QString& text) {
    // At most five digits keep toInt from overflowing, and no sign or space gets through. Leading
    // zeros do: 00502 is 502.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

} // namespace

bool isEndpointUrl(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

EndpointParse parseEndpointUrl(const QString& text) {
    const qsizetype mark = text.indexOf(QStringLiteral("://"));
    if (mark < 0)
        return {{}, EndpointError::UnknownScheme};
    const QString scheme = text.left(mark).toLower();
    Endpoint endpoint;
    if (scheme == RtuOverTcpScheme)
        endpoint.transport = Transport::RtuOverTcp;
    else if (scheme == ModbusTcpScheme)
        endpoint.transport = Transport::ModbusTcp;
    else if (scheme == ModbusTcpSecurityScheme) {
        endpoint.transport = Transport::ModbusTcp;
        // An engaged but empty TlsFiles is what marks TLS from here on: it selects the default
        // port below and the scheme in endpointUrl. The caller fills in the files.
        endpoint.tls = TlsFiles{};
    } else
        return {{}, EndpointError::UnknownScheme};

    QString authority = text.mid(mark + 3);
    // One slash at the end is how URLs are often pasted; a path is something else.
    if (authority.endsWith(QLatin1Char('/')))
        authority.chop(1);
    if (authority.isEmpty())
        return {{}, EndpointError::MissingHost};
    // Must come before splitHost, which would report "user@h" as a bad host rather than as text
    // that does not belong.
    if (authority.contains(QLatin1Char('/')) || authority.contains(QLatin1Char('?')) ||
        authority.contains(QLatin1Char('#')) || authority.contains(QLatin1Char('@')))
        return {{}, EndpointError::TrailingText};

    const HostPart part = splitHost(authority);
    if (part.error != EndpointError::None)
        return {{}, part.error};
    endpoint.host = part.host;
    if (part.rest.isEmpty()) {
        if (endpoint.transport == Transport::RtuOverTcp)
            return {{}, EndpointError::MissingPort};
        endpoint.port = endpoint.tls ? ModbusTcpSecurityPort : ModbusTcpPort;
        return {endpoint, EndpointError::None};
    }
    // Only a bracketed host can get here without a colon; otherwise the rest was cut at one.
    if (!part.rest.startsWith(QLatin1Char(':')))
        return {{}, EndpointError::TrailingText};
    const auto port = portNumber(part.rest.mid(1));
    if (!port)
        return {{}, part.rest.size() == 1 ? EndpointError::MissingPort : EndpointError::BadPort};
    endpoint.port = *port;
    return {endpoint, EndpointError::None};
}

QString endpointErrorText(EndpointError error) {
    // Without a default label, compilers that check enum switches can point out a new error that
    // has no text. None leaves the switch for the empty text at the end.
    switch (error) {
    case EndpointError::None:
        break;
    case EndpointError::UnknownScheme:
        return QCoreApplication::translate(
            "Line", "only rtuovertcp://HOST:PORT (a serial device server), tcp://HOST[:PORT] "
                    "(Modbus TCP) and mbaps://HOST[:PORT] (Modbus TCP over TLS) are URLs a port "
                    "can be");
    case EndpointError::MissingHost:
        return QCoreApplication::translate(
            "Line", "the host is missing: give a name, an IPv4 address or an IPv6 address in "
                    "brackets, such as tcp://[fd00::5]:502");
    case EndpointError::BadHost:
        return QCoreApplication::translate(
            "Line", "the host must be a name, an IPv4 address or an IPv6 address in brackets, "
                    "such as tcp://[fd00::5]:502");
    case EndpointError::MissingPort:
        return QCoreApplication::translate(
            "Line", "the URL needs a TCP port, such as rtuovertcp://192.168.1.20:4001");
    case EndpointError::BadPort:
        return QCoreApplication::translate("Line",
                                           "the TCP port must be a whole number from 1 to 65535");
    case EndpointError::TrailingText:
        return QCoreApplication::translate("Line",
                                           "nothing may follow HOST:PORT (no path, user or query)");
    case EndpointError::NoDevice:
        return QCoreApplication::translate(
            "Line", "no serial device has this name: give COM1 to COM16, a device path, or a "
                    "/dev/serial/by-id name");
    case EndpointError::TlsLines:
        return QCoreApplication::translate(
            "Line", "after an mbaps:// URL the file needs the lines cert=FILE, key=FILE and "
                    "ca=FILE, each once, and nothing else");
    }
    return {};
}

QString hostAndPort(const Endpoint& endpoint) {
    const bool ipv6 = endpoint.host.contains(QLatin1Char(':'));
    return (ipv6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
        .arg(endpoint.host)
        .arg(endpoint.port);
}

QString endpointUrl(const Endpoint& endpoint) {
    switch (endpoint.transport) {
    case Transport::Serial:
        return endpoint.device;
    case Transport::RtuOverTcp:
        return RtuOverTcpScheme + QStringLiteral("://") + hostAndPort(endpoint);
    case Transport::ModbusTcp:
        return (endpoint.tls ? ModbusTcpSecurityScheme : ModbusTcpScheme) + QStringLiteral("://") +
               hostAndPort(endpoint);
    }
    return {};
}

} // namespace tlx::line
