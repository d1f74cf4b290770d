#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <windows.h>

// Standard input is not read here: a socket notifier does not work on a console handle, and a
// question waits for Ctrl+C instead.
namespace tlx::platform {
namespace {

UINT previousCodePage = 0;

void restoreCodePage() {
    SetConsoleOutputCP(previousCodePage);
}

} // namespace

bool standardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

// The console's code page is the console's, not the program's: it is put back at the end.
void useUtf8Console() {
    previousCodePage = GetConsoleOutputCP();
    if (previousCodePage == 0 || previousCodePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
        return;
    std::atexit(restoreCodePage);
}

StandardInput::StandardInput(QObject* parent) : QObject(parent) {}

StandardInput::~StandardInput() = default;

void StandardInput::onReadable() {}

} // namespace tlx::platform
