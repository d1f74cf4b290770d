#include "line/endpoint_file.h"

#include "platform/port_inventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>

namespace tlx::line {
namespace {

// A URL fits in far less; a longer first line is no ports/comN entry of ours.
constexpr qint64 LongestFirstLine = 1024;
constexpr qint64 LongestTlsLines = 8192;
// Ends the walk in endpointIdentity even when links form a loop.
constexpr int MostLinkHops = 16;

// The lines cert=FILE, key=FILE and ca=FILE after an mbaps:// URL, each once, blank lines aside;
// a relative FILE is in folder.
std::optional<TlsFiles> tlsFilesAfter(QFile& file, const QDir& folder) {
    TlsFiles files;
    // A field already filled marks its name as given, which is how a repeated line is caught
    // below.
    const std::pair<QString, QString*> names[] = {{QStringLiteral("cert"), &files.certificate},
                                                  {QStringLiteral("key"), &files.key},
                                                  {QStringLiteral("ca"), &files.ca}};
    // Reads on from where the caller's readLine stopped, so the URL line must be consumed first.
    for (const QString& text : QString::fromUtf8(file.read(LongestTlsLines)).split(u'\n')) {
        const QString line = text.trimmed();
        if (line.isEmpty())
            continue;
        // Cut at the first equals sign, so a file name may contain others.
        const qsizetype equals = line.indexOf(u'=');
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        const auto named = std::find_if(std::begin(names), std::end(names),
                                        [&](const auto& entry) { return entry.first == name; });
        if (equals < 0 || value.isEmpty() || named == std::end(names) || !named->second->isEmpty())
            return std::nullopt;
        *named->second = QDir::cleanPath(folder.absoluteFilePath(value));
    }
    if (files.certificate.isEmpty() || files.key.isEmpty() || files.ca.isEmpty())
        return std::nullopt;
    return files;
}

} // namespace

EndpointParse endpointForDevice(const QString& path) {
    Endpoint serial;
    serial.device = path;
    // Device nodes, directories and absent paths are not plain files: they stay serial and are not
    // opened here.
    if (!QFileInfo(path).isFile())
        return {serial, EndpointError::None};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {serial, EndpointError::None};
    const QString first = QString::fromUtf8(file.readLine(LongestFirstLine)).trimmed();
    if (!isEndpointUrl(first))
        return {serial, EndpointError::None};
    EndpointParse parsed = parseEndpointUrl(first);
    if (parsed.endpoint && parsed.endpoint->tls) {
        // Relative names start from the folder of the path as given, without following a link at
        // that path.
        parsed.endpoint->tls = tlsFilesAfter(file, QFileInfo(path).absoluteDir());
        if (!parsed.endpoint->tls)
            return {{}, EndpointError::TlsLines};
    }
    return parsed;
}

QString endpointIdentity(const Endpoint& endpoint) {
    if (endpoint.networked()) {
        const QHostAddress address(endpoint.host);
        const QString host = address.isNull() ? endpoint.host.toLower() : address.toString();
        return QStringLiteral("%1 %2").arg(host).arg(endpoint.port);
    }
    const QString present = platform::deviceIdentity(endpoint.device);
    if (!present.isEmpty())
        return present;
    // Following the links by hand also works when the final target does not exist.
    QFileInfo info(endpoint.device);
    for (int hop = 0; hop < MostLinkHops && info.isSymLink(); ++hop)
        info.setFile(info.symLinkTarget());
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace tlx::line
