#include "line/port_map.h"

#include "line/endpoint_file.h"
#include "platform/port_details.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace tlx::line {

std::optional<qint16> comNumber(const QString& text) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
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
    if (info.exists() || info.isSymLink())
        return override;
    if (number > FixedPorts)
        return {};
    if (number <= 8)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
    if (number <= 12)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 9);
    return QStringLiteral("/dev/ttyS%1").arg(number - 13);
#endif
}

QList<qint16> portNumbersAbove16(const QString& settingsDir) {
    QList<qint16> numbers;
    for (const qint16 number : platform::systemComNumbers())
        if (number > FixedPorts)
            numbers.append(number);
    // ports/comN (ports/comN-url.txt on Windows) that leads to a device or names a URL.
    static const QRegularExpression entry(QStringLiteral("^com([0-9]{1,3})(-url\\.txt)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QDir ports(QDir(settingsDir).filePath(QStringLiteral("ports")));
    for (const QFileInfo& file : ports.entryInfoList(QDir::Files | QDir::System)) {
        const auto match = entry.match(file.fileName());
        const auto number = static_cast<qint16>(match.captured(1).toInt());
        if (match.hasMatch() && number > FixedPorts && file.exists() &&
            QFileInfo(devicePathFor(number, settingsDir))
                    .fileName()
                    .compare(file.fileName(), Qt::CaseInsensitive) == 0)
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

QString portDescription(qint16 number, const QString& settingsDir) {
    const QString device = devicePathFor(number, settingsDir);
    if (device.isEmpty())
        return device;
    const line::EndpointParse parsed = endpointForDevice(device);
    return parsed.endpoint && parsed.endpoint->networked() ? endpointUrl(*parsed.endpoint) : device;
}

QString portSystemName(qint16 number, const QString& settingsDir) {
    const QString device = devicePathFor(number, settingsDir);
    if (device.isEmpty() || portDescription(number, settingsDir) != device)
        return {};
    return platform::portDescription(device);
}

} // namespace tlx::line
