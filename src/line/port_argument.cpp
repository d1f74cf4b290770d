#include "line/port_argument.h"

#include "line/port_map.h"
#include "platform/port_inventory.h"

namespace tlx::line {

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

} // namespace tlx::line
