/*
 * Names a client for the log and decides its right: by address on a plain connection, by the role
 * in its certificate with TLS. certificateRole finds the extension, derUtf8String decodes its
 * bytes, and roleRight looks the result up. A missing or malformed role is an empty optional and
 * ends at no_role.
 */
#include "monitor/gateway/client_rights.h"

#include <QSslCertificateExtension>

namespace tlx::monitor::gateway {
namespace {

constexpr quint8 Utf8StringTag = 0x0C;

} // namespace

QString clientName(const QAbstractSocket& socket) {
    bool mapped = false;
    const QHostAddress v4(socket.peerAddress().toIPv4Address(&mapped));
    const QHostAddress shown = mapped ? v4 : socket.peerAddress();
    const QString host = shown.protocol() == QHostAddress::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(shown.toString())
                             : shown.toString();
    return QStringLiteral("%1:%2").arg(host).arg(socket.peerPort());
}

ServeRight plainRight(const ServeConfig& serve, const QHostAddress& peer) {
    // An IPv4 client on a dual-stack socket comes as ::ffff:a.b.c.d.
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    for (const auto& network : serve.writers)
        if (peer.isInSubnet(network) || (mapped && v4.isInSubnet(network)))
            return ServeRight::Write;
    return ServeRight::Read;
}

ServeRight roleRight(const ServeTlsConfig& tls, const std::optional<QString>& role) {
    if (role)
        for (const auto& [name, right] : tls.roles)
            if (name == *role)
                return right;
    // Write is lowered to Read here too, whatever the configuration reader let through.
    return tls.noRole == ServeRight::Write ? ServeRight::Read : tls.noRole;
}

std::optional<QString> derUtf8String(QByteArrayView der) {
    if (der.size() < 2 || quint8(der[0]) != Utf8StringTag)
        return std::nullopt;
    qsizetype length = quint8(der[1]);
    qsizetype at = 2;
    if (length & 0x80) {
        // The long form: the next (length & 0x7f) bytes, at most 4, give the length.
        const int bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || der.size() < 2 + bytes)
            return std::nullopt;
        // The bytes 82 01 00 give length 256 and leave at on 4, so der must be 260 bytes long.
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | quint8(der[at++]);
    }
    // Missing and trailing bytes are both refused, which also keeps sliced within der.
    if (der.size() != at + length)
        return std::nullopt;
    return QString::fromUtf8(der.sliced(at, length));
}

std::optional<QString> certificateRole(const QSslCertificate& certificate) {
    for (const QSslCertificateExtension& extension : certificate.extensions()) {
        if (extension.oid() != QLatin1String(RoleExtensionOid))
            continue;
        // Qt gives an extension it does not know as its DER bytes.
        const QVariant value = extension.value();
        // The first extension with this identifier decides; later ones are not looked at.
        if (value.typeId() == QMetaType::QByteArray)
            return derUtf8String(value.toByteArray());
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tlx::monitor::gateway
