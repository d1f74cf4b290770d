#pragma once

#include <QString>

namespace tlx::monitor {

// One line on standard error, which the journal keeps when the monitor runs as a service.
void logLine(const QString& text);

} // namespace tlx::monitor
