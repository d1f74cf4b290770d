#pragma once

#include "line/endpoint.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <optional>

namespace tlx::line {

// What a Modbus/TCP Security client offers and accepts: its certificate (and the chain after it)
// and private key, the CA file's certificates as the only authorities of the server's, TLS 1.2 or
// later. Empty, and why naming the file, when a file cannot be used or the system has no TLS.
std::optional<QSslConfiguration> clientTlsConfiguration(const TlsFiles& files, QString* why);

// A certificate by its names: "localhost" issued by "Test CA".
QString certificateName(const QSslCertificate& certificate);

// The certificate that failed verification and every reason: the detail of
// LineFailure::ServerCertificate.
QString verificationDetail(const QSslCertificate& certificate, const QList<QSslError>& errors);

} // namespace tlx::line
