#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>

// The serial devices of this system: which there are, what a name leads to, whether this user
// may use one and who holds it.
namespace tlx::platform {

// Every serial device present, by the path that opens it, with the stable names that lead to
// it (/dev/serial/by-id on Linux).
std::map<QString, QStringList> serialDevices();

// The device a path or link leads to, the same for every name of it; empty when there is none.
QString deviceIdentity(const QString& path);

// Whether the device is present.
bool deviceExists(const QString& path);

// The path of a device the user named bare ("ttyUSB0", a by-id name, "COM3" on Windows).
QString devicePathForName(const QString& name);

// A serial port reports a busy device and a forbidden one alike; the file's access rights tell
// them apart. True when this user may not read and write the device.
bool accessDenied(const QString& path);

struct PortHolder {
    qint64 pid = 0;
    QString name; // the program's name as the system keeps it
};

// Other processes that have the device open under whatever name (a link, /dev/serial/by-id,
// the device itself), as far as this user may see: the device is compared by its identity,
// not its path. Empty where the system does not tell.
QList<PortHolder> portHolders(const QString& devicePath);

// Takes the open device for this process alone, whatever name another opens it by; false when
// another process holds it.
bool holdExclusively(qintptr handle);

} // namespace tlx::platform
