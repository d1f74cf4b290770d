#pragma once

#include <QString>

namespace tlx::line {

// Why a line would not open, or went away.
enum class LineFailure {
    None,
    Missing,      // no such serial device
    NoPermission, // the user may not read and write it
    Busy,         // another program holds it
    UnknownHost,  // the name does not resolve
    Refused,      // nothing listens on that port
    Unreachable,  // no route to the host
    TimedOut,     // the connection was not made within the connect time-out
    Dropped,      // the connection or the device went away
    NoRs485,      // the serial device cannot switch an RS-485 transceiver by RTS
    // mbaps://, Line::failureDetail() saying which file or certificate and why:
    TlsSetup,          // our certificate, key or CA file cannot be used, or there is no TLS
    ServerCertificate, // the server's certificate failed our verification
    TlsRefused,        // the server ended the handshake: our certificate is not one it takes
    Other,             // see Line::failureDetail()
};

// Why a line would not open or went away: the one text of every program for each failure, a
// clause to follow the port's name and a colon ("cannot open /dev/ttyUSB0: it is in use by
// another program"), translated where the program installs a translator (context "Line");
// written in line_failure_text.cpp. detail: the system's own words (Line::failureDetail()), for
// the failures that have none of their own; holders: who holds a busy port, when known
// ("minicom (pid 456)"). Empty for None.
QString lineFailureText(LineFailure failure, const QString& detail, const QString& holders = {});

// The failure's name in JSON: "ok", "missing", "no-permission", "busy", "unknown-host",
// "refused", "unreachable", "timed-out", "dropped", "no-rs485", "tls-setup", "server-certificate",
// "tls-refused", "error".
QString lineFailureName(LineFailure failure);

} // namespace tlx::line
