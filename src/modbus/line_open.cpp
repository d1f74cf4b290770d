#include "modbus/line_open.h"

#include "line/port_access.h"

#include <QFileInfo>

namespace tlx::modbus {

OpenFailure openLine(QSerialPort& port, const QString& path, int baud) {
    port.setPortName(path);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (port.open(QIODevice::ReadWrite))
        return OpenFailure::None;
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
