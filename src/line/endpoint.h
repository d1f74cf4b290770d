#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tlx::line {

// How the RTU frames travel: on a serial line, as they are in a TCP stream (a serial device
// server), or as Modbus TCP (a gateway: MBAP header, the station as unit id), perhaps over TLS.
enum class Transport { Serial, RtuOverTcp, ModbusTcp };

constexpr quint16 ModbusTcpPort = 502;
constexpr quint16 ModbusTcpSecurityPort = 802;

// Modbus/TCP Security's files, in PEM: the certificate this client presents, its private key, and
// the CA whose certificates alone the server's may be.
struct TlsFiles {
    QString certificate;
    QString key;
    QString ca;
};

struct Endpoint {
    Transport transport = Transport::Serial;
    QString host;     // a name, an IPv4 address or an IPv6 address without brackets
    quint16 port = 0; // TCP port
    QString device;   // the serial device, for Transport::Serial
    // mbaps://: Modbus TCP over TLS; the files are given apart from the URL.
    std::optional<TlsFiles> tls = std::nullopt;

    bool networked() const { return transport != Transport::Serial; }
};

enum class EndpointError {
    None,
    UnknownScheme, // only rtuovertcp://, tcp:// and mbaps://
    MissingHost,
    BadHost,      // not a name, an IPv4 address or a bracketed IPv6 address
    MissingPort,  // rtuovertcp:// has no default port
    BadPort,      // not 1 to 65535
    TrailingText, // a path, query, user or anything after the port
    NoDevice,     // no URL, and no serial device either (COM17, "..", an empty name)
    TlsLines,     // a ports/comN file's mbaps:// without its cert=, key= and ca= lines
};

struct EndpointParse {
    std::optional<Endpoint> endpoint;
    EndpointError error = EndpointError::None;
};

// Whether the text is meant as a URL (it has a scheme), rather than a device or a COMn name.
bool isEndpointUrl(const QString& text);

// rtuovertcp://HOST:PORT, tcp://HOST[:PORT] (port 502 when none is given) or mbaps://HOST[:PORT]
// (port 802; its TlsFiles empty).
EndpointParse parseEndpointUrl(const QString& text);

// The URL again, as the user would write it: "tcp://[::1]:502"; without the TLS files.
QString endpointUrl(const Endpoint& endpoint);

// What is wrong, the one text of every program, to follow the text given and a colon:
// "--port tcp://h:70000: the TCP port must be ...". Translated where the program installs a
// translator (context "Line"); empty for None.
QString endpointErrorText(EndpointError error);

// "host:port", brackets around an IPv6 address.
QString hostAndPort(const Endpoint& endpoint);

} // namespace tlx::line
