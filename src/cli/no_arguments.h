#pragma once

#include "cli/command.h"

namespace tlx::cli {

// For a command that takes options only: false, after saying so, when arguments were given.
bool takesNoArguments(const CommandContext& context, const QString& command);

} // namespace tlx::cli
