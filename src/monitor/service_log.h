#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx::monitor {

// One line of the monitor's log, every part's: through Qt's message handler (tests may take
// it) to standard error, which the journal keeps when the monitor runs as a service.
void logLine(const QString& text);

// From now on the log goes to the file (its folder made), each line after its local time; past
// limit bytes the file becomes path.1 (an older one replaced) and a new one begins. For a
// service whose standard error nobody reads (Windows').
void logToFile(const QString& path, qint64 limit = 10 * 1024 * 1024);

} // namespace tlx::monitor
