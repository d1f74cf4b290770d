/*
 * Builds a client's TLS configuration from the endpoint's PEM files and words what went wrong for
 * the user. The certificate, key and CA files are read in that order, and the first that fails
 * ends the work, its reason left in `why` by the helper that read it. No state is kept between
 * calls, so each call sees the files as they are then.
 */
#include "line/tls_client.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>

namespace tlx::line {
namespace {

// The file's PEM text, or why not.
std::optional<QByteArray> pemText(const QString& path, QString* why) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    *why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

QList<QSslCertificate> certificatesIn(const QString& path, QString* why) {
    const auto pem = pemText(path, why);
    const QList<QSslCertificate> found =
        pem ? QSslCertificate::fromData(*pem) : QList<QSslCertificate>();
    // Only when the file was read: otherwise pemText() has already put the real reason in `why`.
    if (pem && found.isEmpty())
        *why = QStringLiteral("%1 holds no certificate in PEM form").arg(path);
    return found;
}

QSslKey keyIn(const QString& path, QString* why) {
    const auto pem = pemText(path, why);
    if (!pem)
        return {};
    // QSslKey must be told the algorithm, so each is tried until one parses. No passphrase is
    // passed, so an encrypted key stays null under both.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa})
        if (QSslKey key(*pem, algorithm, QSsl::Pem, QSsl::PrivateKey); !key.isNull())
            return key;
    *why = QStringLiteral("%1 holds no unencrypted EC or RSA private key in PEM form").arg(path);
    return {};
}

} // namespace

std::optional<QSslConfiguration> clientTlsConfiguration(const TlsFiles& files, QString* why) {
    if (!QSslSocket::supportsSsl()) {
        *why = QStringLiteral("this system's Qt has no TLS backend");
        return std::nullopt;
    }
    if (files.certificate.isEmpty() || files.key.isEmpty() || files.ca.isEmpty()) {
        *why = QStringLiteral("no certificate, key and CA files are named for it");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = certificatesIn(files.certificate, why);
    if (chain.isEmpty())
        return std::nullopt;
    const QSslKey key = keyIn(files.key, why);
    if (key.isNull())
        return std::nullopt;
    const QList<QSslCertificate> authorities = certificatesIn(files.ca, why);
    if (authorities.isEmpty())
        return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Order matters: the first certificate in the file is taken as our own, the rest as its chain.
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Replaces the default configuration's authorities rather than adding to them.
    tls.setCaCertificates(authorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // So that a TLS 1.3 server's session ticket is signalled: its word that it took our
    // certificate (TcpDevice). The session is never offered again.
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    return tls;
}

QString certificateName(const QSslCertificate& certificate) {
    // Both names go in with one arg() call, so a "%2" inside a subject is not taken for a
    // placeholder.
    return QStringLiteral("\"%1\" issued by \"%2\"")
        .arg(certificate.subjectDisplayName(), certificate.issuerDisplayName());
}

QString verificationDetail(const QSslCertificate& certificate, const QList<QSslError>& errors) {
    QStringList reasons;
    for (const QSslError& error : errors)
        reasons.append(error.errorString());
    // Several certificates of a chain can fail alike: A, B, A becomes "A; B".
    reasons.removeDuplicates();
    return QStringLiteral("%1: %2").arg(certificateName(certificate),
                                        reasons.join(QStringLiteral("; ")));
}

} // namespace tlx::line
