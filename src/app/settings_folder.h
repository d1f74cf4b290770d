#pragma once

#include <QString>

namespace tlx {

// The folder that holds comm.set and ports/. The program's own folder when comm.set is there or
// the folder is writable, so a copy run from its folder keeps its settings beside it; otherwise
// (an installed program) the user's configuration folder for the application, which Save creates.
// Call it once the application's name is set: that name is the configuration folder's.
QString settingsFolder(const QString& programDir);

} // namespace tlx
