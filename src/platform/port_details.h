#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// What the system tells of a serial port beyond its path: its name for people, the COM numbers
// it has, and the latency timer of a USB adapter's driver.
namespace tlx::platform {

// The adapter's maker and product on Linux ("FTDI FT232R USB UART"), the friendly name on
// Windows ("USB Serial Port (COM23)"); empty when the system keeps none.
QString portDescription(const QString& devicePath);

// The numbers of the COM ports the system has, in order (Windows); empty elsewhere.
QList<qint16> systemComNumbers();

// A USB adapter holds received bytes until this timer runs out, unless its buffer fills.
struct LatencyTimer {
    int milliseconds = 0;
    QString where; // the sysfs file or the registry key that holds it
};

// The timer of the adapter behind the device path (or a link to it, such as /proc/self/fd/N),
// where its driver shows one.
std::optional<LatencyTimer> adapterLatencyTimer(const QString& devicePath);

} // namespace tlx::platform
