#include "serial/port_argument.h"

#include "platform/port_inventory.h"
#include "serial/port_map.h"

#include <QRegularExpression>

namespace tlx {

QString resolvePortArgument(const QString& value, const QString& settingsDir) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(value); match.hasMatch())
        return devicePathFor(static_cast<qint16>(match.captured(1).toInt()), settingsDir);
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
