#include "serial/port_map.h"

#include <QDir>
#include <QFileInfo>

namespace tlx {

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
    if (info.exists() || info.isSymLink())
        return override;
    if (number <= 8)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
    if (number <= 12)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 9);
    return QStringLiteral("/dev/ttyS%1").arg(number - 13);
#endif
}

} // namespace tlx
