#include "line/endpoint_file.h"

#include <QFile>
#include <QFileInfo>

namespace tlx::line {
namespace {

// A URL fits in far less; a longer first line is no ports/comN entry of ours.
constexpr qint64 LongestFirstLine = 1024;

} // namespace

EndpointParse endpointForDevice(const QString& path) {
    Endpoint serial;
    serial.device = path;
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

} // namespace tlx::line
