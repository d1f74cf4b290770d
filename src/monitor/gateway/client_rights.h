#pragma once

#include "monitor/monitor_config.h"

#include <QAbstractSocket>
#include <QByteArrayView>
#include <QHostAddress>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace tlx::monitor::gateway {

// What one connection may do, and how the log names it.
struct ClientRights {
    ServeRight right = ServeRight::Read;
    QString who;  // "10.4.0.7:51234", with TLS "10.4.0.7:51234 (CN=laptop-3, role operator)"
    QString rule; // what gave the right, for the log: "serve.writers", "role viewer"
};

// The extension of Modbus/TCP Security that carries a client's role.
inline constexpr const char* RoleExtensionOid = "1.3.6.1.4.1.50316.802.1";

// A client as the log names it: "10.4.0.7:51234", "[fd00::7]:51234"; an IPv4 client of a
// dual-stack socket by its IPv4 address.
QString clientName(const QAbstractSocket& socket);

// A plain connection: Write from a network of serve.writers, else Read.
ServeRight plainRight(const ServeConfig& serve, const QHostAddress& peer);
// A TLS connection: its role's right; none or an unknown role gets no_role, never Write.
ServeRight roleRight(const ServeTlsConfig& tls, const std::optional<QString>& role);
// The role a client certificate carries; none when it has no such extension or it holds no
// UTF8String.
std::optional<QString> certificateRole(const QSslCertificate& certificate);
// The text of a DER-encoded UTF8String (tag 12, its length, the bytes); none when it is not one.
std::optional<QString> derUtf8String(QByteArrayView der);

} // namespace tlx::monitor::gateway
