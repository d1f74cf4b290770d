#include "platform/signal_watch.h"

// No stop requests from the system here: a Windows build would take Ctrl+C and Ctrl+Break with
// SetConsoleCtrlHandler.
namespace tlx::platform {
namespace {

SignalWatch* current = nullptr;

} // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    current = this;
}

SignalWatch::~SignalWatch() {
    if (current == this)
        current = nullptr;
}

SignalWatch* SignalWatch::instance() {
    return current;
}

QString SignalWatch::signalName() const {
    return {};
}

void SignalWatch::onReadable() {}

bool stopRequested() {
    return SignalWatch::instance() && SignalWatch::instance()->requested();
}

} // namespace tlx::platform
