#pragma once

#include <QString>

// The serial devices of this system: whether this user may use one.
namespace tlx::platform {

// A serial port reports a busy device and a forbidden one alike; the file's access rights tell
// them apart. True when this user may not read and write the device.
bool accessDenied(const QString& path);

} // namespace tlx::platform
