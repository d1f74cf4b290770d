/*
 * Tells whether output goes to a terminal, and turns each readable event on standard input into
 * received(), until a read that brings nothing emits ended().
 */
#include "platform/console.h"

#include <unistd.h>

namespace tlx::platform {

bool standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Terminals here take UTF-8 as it is.
void useUtf8Console() {}

StandardInput::StandardInput(QObject* parent)
    : QObject(parent),
      notifier_(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, &StandardInput::onReadable);
}

StandardInput::~StandardInput() = default;

void StandardInput::onReadable() {
    char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
        // At end of input the descriptor stays readable, so a notifier left enabled would fire
        // again and again.
        notifier_->setEnabled(false);
        emit ended();
        return;
    }
    emit received(QByteArray(bytes, n));
}

} // namespace tlx::platform
