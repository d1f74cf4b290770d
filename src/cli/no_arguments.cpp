/*
 * Lets a command that takes only options refuse stray arguments: it names the first one in a
 * message and leaves the exit code to the caller.
 */
#include "cli/no_arguments.h"

#include "cli/cli_text.h"
#include "cli/console.h"

namespace tlx::cli {

bool takesNoArguments(const CommandContext& context, const QString& command) {
    if (context.arguments.isEmpty())
        return true;
    printMessage(Cli::tr("%1 takes no arguments: %2").arg(command, context.arguments.first()));
    return false;
}

} // namespace tlx::cli
