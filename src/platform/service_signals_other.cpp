#include "platform/service_signals.h"

namespace tlx::platform {

struct ServiceSignals::Source {};

// Without signalfd the signals keep their default actions: a stop still ends the program.
ServiceSignals::ServiceSignals(QObject* parent) : QObject(parent) {}

ServiceSignals::~ServiceSignals() = default;

QString requestReload() {
    return QStringLiteral("this system has no reload request");
}

void endProcess(int) {}

} // namespace tlx::platform
