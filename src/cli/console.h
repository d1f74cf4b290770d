#pragma once

#include <QString>

namespace tlx::cli {

// Results go to standard output, messages to standard error, each line flushed at once so that
// a pipe or a file sees it when it is made.
void printResult(const QString& line);
void printMessage(const QString& line);

} // namespace tlx::cli
