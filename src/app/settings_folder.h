#pragma once

#include <QString>

namespace tlx {

// The folder that holds comm.set and ports/. The program's own folder when comm.set is there or
// the folder is writable, so a copy run from its folder keeps its settings beside it; otherwise
// (an installed program) the user's configuration folder tlx3097, e.g. ~/.config/tlx3097, which
// Save creates. The folder is named for the tool, not for the asking program, so every program
// of the tool finds the same comm.set.
QString settingsFolder(const QString& programDir);

} // namespace tlx
