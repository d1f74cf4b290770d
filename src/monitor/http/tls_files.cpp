/*
 * Turns the PEM files named in a TLS configuration into a QSslConfiguration. readTlsFiles starts
 * from Qt's default configuration and loads the certificates, then the private key, then the
 * client CA if one is required, and stops at the first that fails: the helper writes the reason,
 * readTlsFiles adds the key that names the file. Nothing is kept between calls, so a new call
 * reads the files again.
 */
#include "monitor/http/tls_files.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace tlx::monitor::http {
namespace {

std::optional<QByteArray> readAll(const QString& path, QString* why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QList<QSslCertificate>> certificates(const QString& path, QString* why) {
    const auto pem = readAll(path, why);
    if (!pem)
        return std::nullopt;
    QList<QSslCertificate> list = QSslCertificate::fromData(*pem, QSsl::Pem);
    if (list.isEmpty()) {
        *why = QStringLiteral("%1 holds no certificate in PEM form").arg(path);
        return std::nullopt;
    }
    return list;
}

std::optional<QSslKey> privateKey(const QString& path, QString* why) {
    const auto pem = readAll(path, why);
    if (!pem)
        return std::nullopt;
    // The constructor has to be told the algorithm, so both are tried: an EC key gives a null key
    // in the Rsa pass and is returned by the second. No passphrase is passed.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        const QSslKey key(*pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    *why = QStringLiteral("%1 holds no unencrypted RSA or EC private key in PEM form").arg(path);
    return std::nullopt;
}

} // namespace

std::optional<QSslConfiguration> readTlsFiles(const WebTlsConfig& tls, TlsFileError* error) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const auto chain = certificates(tls.certFile, &error->why);
    if (!chain) {
        error->key = QStringLiteral("cert_file");
        return std::nullopt;
    }
    const auto key = privateKey(tls.keyFile, &error->why);
    if (!key) {
        error->key = QStringLiteral("key_file");
        return std::nullopt;
    }
    // The server's own certificate has to come first in the file, with the intermediate ones after
    // it.
    ssl.setLocalCertificate(chain->first());
    ssl.setLocalCertificateChain(*chain);
    ssl.setPrivateKey(*key);
    ssl.setProtocol(tls.tls13Only ? QSsl::TlsV1_3OrLater : QSsl::TlsV1_2OrLater);
    if (tls.requireClientCert) {
        const auto cas = certificates(tls.clientCaFile, &error->why);
        if (!cas) {
            error->key = QStringLiteral("client_ca_file");
            return std::nullopt;
        }
        ssl.setCaCertificates(*cas);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    } else {
        // Set outright: with Qt's AutoVerifyPeer a server would still ask its clients for a
        // certificate.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    return ssl;
}

} // namespace tlx::monitor::http
