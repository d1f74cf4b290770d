/*
 * Sets the line's framing and turns a port's error state after a failed open into a cause the
 * caller can report.
 */
#include "serial/line_setup.h"

#include "platform/port_inventory.h"

#include <QFileInfo>

namespace tlx {

void setSensorLine(QSerialPort& port, int baud) {
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

OpenFailure openFailureOf(const QSerialPort& port, const QString& path) {
    switch (port.error()) {
    case QSerialPort::NoError:
        return OpenFailure::None;
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Missing;
    case QSerialPort::PermissionError:
        return platform::accessDenied(path) ? OpenFailure::NoPermission : OpenFailure::Busy;
    default:
        // An error without its own case counts as Missing if the path no longer exists, otherwise
        // as Other.
        return QFileInfo::exists(path) ? OpenFailure::Other : OpenFailure::Missing;
    }
}

} // namespace tlx
