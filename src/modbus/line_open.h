#pragma once

#include "serial/line_setup.h"

#include <QSerialPort>
#include <QString>

namespace tlx::modbus {

using tlx::OpenFailure;

// Opens the device at baud, 8 data bits, no parity, 1 stop bit, no flow control, for this
// process alone: another opening of the same device, under any name, finds it Busy.
OpenFailure openLine(QSerialPort& port, const QString& path, int baud);

} // namespace tlx::modbus
