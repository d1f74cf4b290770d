#include "line/port_map.h"

#include "line/endpoint_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tlx::line {

std::optional<qint16> comNumber(const QString& text) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(text); match.hasMatch())
        return static_cast<qint16>(match.captured(1).toInt());
    return std::nullopt;
}

QString devicePathFor(qint16 number, const QString& settingsDir) {
    if (number < 1)
        return {};
#ifdef Q_OS_WIN
    // Windows keeps COM1-COM9 as device names in every folder, with any extension: a file
    // ports\com3 would open the port itself, so the file carries a name of its own.
    const QString override =
        QDir(settingsDir).filePath(QStringLiteral("ports/com%1-url.txt").arg(number));
    const QFileInfo info(override);
    // The system's own COMn, unless a ports/comN file names a URL (or a wrong one, to be told).
    const EndpointParse named = info.isFile() ? endpointForDevice(override) : EndpointParse{};
    const bool url = info.isFile() && !(named.endpoint && !named.endpoint->networked());
    return url ? override : QStringLiteral("COM%1").arg(number);
#else
    // Kept unresolved: a link that dangles still names the device the operator meant.
    const QString override = QDir(settingsDir).filePath(QStringLiteral("ports/com%1").arg(number));
    const QFileInfo info(override);
    if (number > 16)
        return {};
    if (info.exists() || info.isSymLink())
        return override;
    if (number <= 8)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
    if (number <= 12)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 9);
    return QStringLiteral("/dev/ttyS%1").arg(number - 13);
#endif
}

QString portDescription(qint16 number, const QString& settingsDir) {
    const QString device = devicePathFor(number, settingsDir);
    if (device.isEmpty())
        return device;
    const line::EndpointParse parsed = endpointForDevice(device);
    return parsed.endpoint && parsed.endpoint->networked() ? endpointUrl(*parsed.endpoint) : device;
}

} // namespace tlx::line
