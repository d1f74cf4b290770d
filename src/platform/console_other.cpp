#include "platform/console.h"

// Standard input by a socket notifier works only on POSIX; a Windows build reads it on a thread.
namespace tlx::platform {

bool standardOutputIsTerminal() {
    return false;
}

void useUtf8Console() {}

StandardInput::StandardInput(QObject* parent) : QObject(parent) {}

StandardInput::~StandardInput() = default;

void StandardInput::onReadable() {}

} // namespace tlx::platform
