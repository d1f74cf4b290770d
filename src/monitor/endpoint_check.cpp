/*
 * Judges by its spelling whether a text can name a serial port or a network address, without
 * opening anything. The checks go from special to general: COM names, then URLs, and nearly
 * anything left passes as a device name.
 */
#include "monitor/endpoint_check.h"

#include <QRegularExpression>

namespace tlx::monitor {

QString endpointProblem(const QString& endpoint) {
    if (endpoint.isEmpty())
        return QStringLiteral("a line needs a port");
    // Must come before the patterns: their $ also matches before a final newline, so COM1 with a
    // newline behind it would pass.
    if (endpoint.contains(QChar(0)) || endpoint.contains(QLatin1Char('\n')))
        return QStringLiteral("no port has such a name");
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(endpoint); match.hasMatch()) {
        // A number too long for an int gives 0 and is refused like COM17.
        const int number = match.captured(1).toInt();
        return number >= 1 && number <= 16 ? QString() : QStringLiteral("COM1 to COM16 only");
    }
    static const QRegularExpression url(QStringLiteral("^([a-z][a-z0-9+.-]*)://(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto match = url.match(endpoint);
    if (!match.hasMatch())
        return endpoint == QLatin1String(".") || endpoint == QLatin1String("..")
                   ? QStringLiteral("no port has such a name")
                   : QString();
    const QString scheme = match.captured(1).toLower();
    if (scheme != QLatin1String("tcp") && scheme != QLatin1String("rtuovertcp"))
        return QStringLiteral("only rtuovertcp:// and tcp:// reach a line over the network");
    // Brackets keep the colons of an IPv6 address apart from the port's: [::1]:502 gives host
    // [::1] and port 502.
    static const QRegularExpression hostPort(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(?::([0-9]{1,5}))?$"));
    const auto parts = hostPort.match(match.captured(2));
    if (!parts.hasMatch())
        return QStringLiteral("HOST:PORT expected after %1://").arg(scheme);
    if (parts.captured(2).isEmpty())
        return scheme == QLatin1String("tcp") ? QString()
                                              : QStringLiteral("rtuovertcp:// needs a port");
    // Five digits can still be too much: 70000 gets this far and is refused.
    const int port = parts.captured(2).toInt();
    return port >= 1 && port <= 65535 ? QString() : QStringLiteral("the TCP port is 1 to 65535");
}

} // namespace tlx::monitor
