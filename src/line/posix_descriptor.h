#pragma once

#include <QByteArray>
#include <QtGlobal>

// A serial port's descriptor, used straight where QSerialPort would cost a pass of the event loop.
namespace tlx::line::descriptor {

// Writes what the driver takes at once; returns how many bytes it took, -1 on a hard error.
// Where descriptors are not used, 0: the caller writes through the port.
qsizetype writeNow(qintptr handle, const QByteArray& bytes);

// Bytes the driver holds, not yet read; -1 when it cannot tell.
int bytesWaiting(qintptr handle);

// Takes the device for this process alone, whatever name it was opened by; false when another
// holds it. Where descriptors are not used, true.
bool lockExclusive(qintptr handle);

// Whether the device hung up or failed (a pseudo-terminal whose other side is gone).
bool hungUp(qintptr handle);

} // namespace tlx::line::descriptor
