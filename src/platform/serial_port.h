#pragma once

#include <QtGlobal>

// The serial device under a line: Qt Serial Port where it exists; on Windows, where this build
// has none, a Win32 port with the same operations.
#ifdef Q_OS_WIN
#include "platform/serial_port_windows.h"
#else
#include <QSerialPort>
#endif

namespace tlx::platform {

#ifdef Q_OS_WIN
using SerialPort = Win32SerialPort;

// The Win32 port always opens 8N1 without flow control.
inline void setEightNoneOne(SerialPort&) {}
#else
using SerialPort = QSerialPort;

// The sensor's only framing: 8 data bits, no parity, one stop bit, no flow control.
inline void setEightNoneOne(SerialPort& port) {
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}
#endif

} // namespace tlx::platform
