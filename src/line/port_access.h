#pragma once

#include <QString>

namespace tlx {

// QSerialPort reports a busy device and a forbidden one alike; the file's access rights tell
// them apart. True when this user may not read and write the device.
bool accessDenied(const QString& path);

} // namespace tlx
