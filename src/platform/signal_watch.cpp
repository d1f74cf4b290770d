#include "platform/signal_watch.h"

// The one watch of the program, whichever system's constructor made it.
namespace tlx::platform {
namespace {

SignalWatch* current = nullptr;

} // namespace

SignalWatch* SignalWatch::instance() {
    return current;
}

void SignalWatch::becomeCurrent() {
    Q_ASSERT_X(!current, "SignalWatch", "one watch serves the whole program");
    current = this;
}

void SignalWatch::stopBeingCurrent() {
    if (current == this)
        current = nullptr;
}

bool stopRequested() {
    return SignalWatch::instance() && SignalWatch::instance()->requested();
}

} // namespace tlx::platform
