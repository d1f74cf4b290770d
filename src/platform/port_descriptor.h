#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The line's devices' fast path on an open port's own descriptor, for every program:
// SerialDevice on QSerialPort::handle(), TcpDevice's sendAtOnce on
// QTcpSocket::socketDescriptor(). Where a system has none, each function answers so that the
// device takes Qt's ordinary path.
namespace tlx::platform {

// Writes what the driver takes at once: the number of bytes written (0 when it would block or
// where there is no fast path), nothing when the descriptor failed.
std::optional<qsizetype> writeAtOnce(qintptr handle, QByteArrayView bytes);

// The same on a connected stream socket, never raising SIGPIPE when the peer has gone.
std::optional<qsizetype> sendAtOnce(qintptr socket, QByteArrayView bytes);

// Bytes the driver holds unread, when the system tells.
std::optional<int> bytesWaiting(qintptr handle);

// False when the line hung up or failed, or where the system cannot tell.
bool lineStillThere(qintptr handle);

} // namespace tlx::platform
