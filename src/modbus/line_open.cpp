#include "modbus/line_open.h"

#include "serial/port_access.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

namespace tlx::modbus {

OpenFailure openLine(QSerialPort& port, const QString& path, int baud) {
    port.setPortName(path);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (port.open(QIODevice::ReadWrite)) {
#ifdef Q_OS_UNIX
        // QSerialPort locks the name it was given; a link and the device it points to are two
        // names of one line. A lock on the open device itself holds whatever the name.
        if (::flock(port.handle(), LOCK_EX | LOCK_NB) != 0) {
            port.close();
            return OpenFailure::Busy;
        }
#endif
        return OpenFailure::None;
    }
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Missing;
    case QSerialPort::PermissionError:
        return accessDenied(path) ? OpenFailure::NoPermission : OpenFailure::Busy;
    default:
        return QFileInfo::exists(path) ? OpenFailure::Other : OpenFailure::Missing;
    }
}

} // namespace tlx::modbus
