/*
 * Resolves a device path to an endpoint, reading a URL from a regular file if there is one, and
 * reduces endpoints to comparable text. Both functions look at the file system at the time of the
 * call, so their answers can change when links or files do.
 */
#include "line/endpoint_file.h"

#include "platform/port_inventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

namespace tlx::line {
namespace {

// A URL fits in far less; a longer first line is no ports/comN entry of ours.
constexpr qint64 LongestFirstLine = 1024;
// Ends the walk when links point at each other in a circle.
constexpr int MostLinkHops = 16;

} // namespace

EndpointParse endpointForDevice(const QString& path) {
    Endpoint serial;
    serial.device = path;
    // A device node is not a regular file, so a serial port is never opened just to look for a
    // URL.
    if (!QFileInfo(path).isFile())
        return {serial, EndpointError::None};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {serial, EndpointError::None};
    const QString first = QString::fromUtf8(file.readLine(LongestFirstLine)).trimmed();
    if (!isEndpointUrl(first))
        return {serial, EndpointError::None};
    return parseEndpointUrl(first);
}

QString endpointIdentity(const Endpoint& endpoint) {
    if (endpoint.networked()) {
        const QHostAddress address(endpoint.host);
        // A null address means a name, which is compared in lower case; otherwise toString gives
        // one spelling, so FD00:0::5 and fd00::5 match.
        const QString host = address.isNull() ? endpoint.host.toLower() : address.toString();
        return QStringLiteral("%1 %2").arg(host).arg(endpoint.port);
    }
    const QString present = platform::deviceIdentity(endpoint.device);
    if (!present.isEmpty())
        return present;
    // Followed one link at a time, because a target that is absent has no canonical path to ask
    // for.
    QFileInfo info(endpoint.device);
    for (int hop = 0; hop < MostLinkHops && info.isSymLink(); ++hop)
        info.setFile(info.symLinkTarget());
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace tlx::line
