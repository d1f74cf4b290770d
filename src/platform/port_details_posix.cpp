/*
 * Finds what Qt and sysfs tell of an adapter; both lookups first resolve the given path, so a
 * by-id link and the device it leads to give the same answer.
 */
#include "platform/port_details.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace tlx::platform {

QString portDescription(const QString& devicePath) {
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.systemLocation() != device)
            continue;
        QStringList words;
        // A part that is empty or the same as the one before is dropped, so equal maker and
        // description appear once.
        for (const QString& word : {info.manufacturer(), info.description()})
            if (!word.isEmpty() && !words.contains(word))
                words.append(word);
        return words.join(QLatin1Char(' '));
    }
    return {};
}

QList<qint16> systemComNumbers() {
    return {};
}

std::optional<LatencyTimer> adapterLatencyTimer(const QString& devicePath) {
    // ftdi_sio shows the timer of each of its ports; other drivers have none to show.
    const QString name = QFileInfo(QFileInfo(devicePath).canonicalFilePath()).fileName();
    // The path leads to no existing file, so there is no device to look up.
    if (name.isEmpty())
        return std::nullopt;
    // A link to /dev/ttyUSB0 gives the name ttyUSB0, and that directory's latency_timer is read.
    QFile file(QStringLiteral("/sys/bus/usb-serial/devices/%1/latency_timer").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int milliseconds = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return LatencyTimer{milliseconds, file.fileName()};
}

} // namespace tlx::platform
