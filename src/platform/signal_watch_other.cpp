#include "platform/signal_watch.h"

// A system without stop requests of its own: the watch exists, nothing ever fires it.
namespace tlx::platform {

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    becomeCurrent();
}

SignalWatch::~SignalWatch() {
    stopBeingCurrent();
}

QString SignalWatch::signalName() const {
    return {};
}

void SignalWatch::onReadable() {}

} // namespace tlx::platform
