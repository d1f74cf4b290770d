#include "platform/service_signals.h"

namespace tlx::platform {

// Without signalfd the signals keep their default actions: a stop still ends the program.
ServiceSignals::ServiceSignals(QObject* parent) : QObject(parent) {}

ServiceSignals::~ServiceSignals() = default;

void ServiceSignals::onReadable() {}

} // namespace tlx::platform
