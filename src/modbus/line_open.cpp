#include "modbus/line_open.h"

namespace tlx::modbus {

OpenFailure openLine(QSerialPort& port, const QString& path, int baud) {
    port.setPortName(path);
    setSensorLine(port, baud);
    if (port.open(QIODevice::ReadWrite))
        return OpenFailure::None;
    return openFailureOf(port, path);
}

} // namespace tlx::modbus
