#pragma once

#include <QString>

namespace tlx::line {

// The device a port name (the command line's --port, a monitor line's port) opens: COMn through
// the window's device map (ports/comN in the settings folder first), a path as given, or a bare
// name under /dev/serial/by-id/ (else /dev/). Empty when the value names nothing a port can be.
QString resolvePortArgument(const QString& value, const QString& settingsDir);

} // namespace tlx::line
