/*
 * Turns the port the user typed into a device path: a COM number through the port map, a path with
 * a slash unchanged, and a bare name looked up under /dev.
 */
#include "cli/port_argument.h"

#include "serial/port_map.h"

#include <QFileInfo>

namespace tlx::cli {

QString resolvePortArgument(const QString& value, const QString& settingsDir) {
    if (const auto number = comNumber(value))
        return devicePathFor(*number, settingsDir);
    // An empty result means that the argument names no port.
    if (value.isEmpty() || value.contains(QChar(0)))
        return {};
    if (value.contains(QLatin1Char('/')))
        return value;
    // A bare name never climbs out of the device folders.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return {};
    // The by-id name wins over a device of the same name directly in /dev; the /dev path is
    // returned without checking that it exists.
    const QString byId = QStringLiteral("/dev/serial/by-id/") + value;
    if (QFileInfo(byId).exists())
        return byId;
    return QStringLiteral("/dev/") + value;
}

} // namespace tlx::cli
