#pragma once

#include "monitor/monitor_config.h"

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace tlx::monitor::http {

// Why the TLS files of a configuration cannot serve: the key naming the file, and the reason.
struct TlsFileError {
    QString key; // cert_file, key_file or client_ca_file
    QString why;
};

// The server's TLS settings from the files as they are now: the certificate (and the chain after
// it), the private key, the CA of client certificates and the lowest version offered.
std::optional<QSslConfiguration> readTlsFiles(const WebTlsConfig& tls, TlsFileError* error);

} // namespace tlx::monitor::http
