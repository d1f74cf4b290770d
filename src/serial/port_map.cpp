/*
 * Turns a COM number into a device path and a description for display. Outside Windows a link or
 * file in the settings folder wins over the built-in numbering. portDescription() builds on
 * devicePathFor(), so both follow the same override.
 */
#include "serial/port_map.h"

#include "line/endpoint_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tlx {

std::optional<qint16> comNumber(const QString& text) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Two digits at most always fit a qint16; COM0 matches here too and is turned down by
    // devicePathFor().
    if (const auto match = com.match(text); match.hasMatch())
        return static_cast<qint16>(match.captured(1).toInt());
    return std::nullopt;
}

QString devicePathFor(qint16 number, const QString& settingsDir) {
#ifdef Q_OS_WIN
    Q_UNUSED(settingsDir);
    return number >= 1 ? QStringLiteral("COM%1").arg(number) : QString();
#else
    if (number < 1 || number > 16)
        return {};
    // Kept unresolved: a link that dangles still names the device the operator meant.
    const QString override = QDir(settingsDir).filePath(QStringLiteral("ports/com%1").arg(number));
    const QFileInfo info(override);
    // exists() follows a link and is false when its target is gone, so isSymLink() is asked as
    // well.
    if (info.exists() || info.isSymLink())
        return override;
    if (number <= 8)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
    if (number <= 12)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 9);
    // COM1 to 8 give ttyUSB0 to 7, COM9 to 12 ttyACM0 to 3, COM13 to 16 ttyS0 to 3.
    return QStringLiteral("/dev/ttyS%1").arg(number - 13);
#endif
}

QString portDescription(qint16 number, const QString& settingsDir) {
    const QString device = devicePathFor(number, settingsDir);
    if (device.isEmpty())
        return device;
    const line::EndpointParse parsed = line::endpointForDevice(device);
    return parsed.endpoint && parsed.endpoint->networked() ? line::endpointUrl(*parsed.endpoint)
                                                           : device;
}

} // namespace tlx
