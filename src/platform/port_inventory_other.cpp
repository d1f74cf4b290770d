#include "platform/port_inventory.h"

#include <QSerialPortInfo>

namespace tlx::platform {

std::map<QString, QStringList> serialDevices() {
    std::map<QString, QStringList> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices[info.portName()];
    return devices;
}

// Ports such as COM3 are names, not files: the name is the device.
QString deviceIdentity(const QString& path) {
    return path;
}

bool deviceExists(const QString& path) {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(path, Qt::CaseInsensitive) == 0 ||
            info.systemLocation().compare(path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace tlx::platform
