#include "serial/port_argument.h"

#include "platform/port_inventory.h"
#include "serial/port_map.h"

namespace tlx {

QString resolvePortArgument(const QString& value, const QString& settingsDir) {
    if (const auto number = comNumber(value))
        return devicePathFor(*number, settingsDir);
    if (value.isEmpty() || value.contains(QChar(0)))
        return {};
    if (value.contains(QLatin1Char('/')))
        return value;
    // A bare name never climbs out of the device folders.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return {};
    return platform::devicePathForName(value);
}

} // namespace tlx
