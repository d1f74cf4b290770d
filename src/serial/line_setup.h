#pragma once

#include <QSerialPort>
#include <QString>

namespace tlx {

// Why a port would not open.
enum class OpenFailure {
    None,
    Missing,      // no such device
    NoPermission, // the user may not read and write it
    Busy,         // another program holds it
    Other,
};

// The sensor's line at any baud rate: 8 data bits, no parity, 1 stop bit, no flow control.
void setSensorLine(QSerialPort& port, int baud);

// Why the port's last open of the device at path failed. QSerialPort reports a busy device and
// a forbidden one alike; the device's access rights tell them apart.
OpenFailure openFailureOf(const QSerialPort& port, const QString& path);

} // namespace tlx
