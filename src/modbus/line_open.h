#pragma once

#include <QSerialPort>
#include <QString>

namespace tlx::modbus {

enum class OpenFailure {
    None,
    Missing,      // no such device
    NoPermission, // the user may not read and write it
    Busy,         // another program holds it
    Other,
};

// Opens the device at baud, 8 data bits, no parity, 1 stop bit, no flow control, for this
// process alone: another opening of the same device, under any name, finds it Busy.
OpenFailure openLine(QSerialPort& port, const QString& path, int baud);

} // namespace tlx::modbus
