#pragma once

#include <QString>

namespace tlx::monitor {

// One line of the monitor's log, every part's: through Qt's message handler (tests may take
// it) to standard error, which the journal keeps when the monitor runs as a service.
void logLine(const QString& text);

} // namespace tlx::monitor
