#include "modbus/line_open.h"

#include "platform/port_inventory.h"

namespace tlx::modbus {

OpenFailure openLine(QSerialPort& port, const QString& path, int baud) {
    port.setPortName(path);
    setSensorLine(port, baud);
    if (!port.open(QIODevice::ReadWrite))
        return openFailureOf(port, path);
    // QSerialPort locks the name it was given; a link and the device it points to are two
    // names of one line. A lock on the open device itself holds whatever the name.
    if (!platform::holdExclusively(port.handle())) {
        port.close();
        return OpenFailure::Busy;
    }
    return OpenFailure::None;
}

} // namespace tlx::modbus
