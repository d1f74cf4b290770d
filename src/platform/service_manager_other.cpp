#include "platform/service_manager.h"

// No service manager of the program's own: the system's files register the service.
namespace tlx::platform {

struct ServiceDispatcher {};

bool serviceManagerOffered() {
    return false;
}

ServiceChange installService(const QStringList&) {
    return {false, QStringLiteral("this system registers services by its own files")};
}

ServiceChange uninstallService() {
    return installService({});
}

bool runningAsService() {
    return false;
}

ServiceRun::ServiceRun(QObject* parent) : QObject(parent) {}

ServiceRun::~ServiceRun() = default;

QString ServiceRun::begin() {
    return installService({}).text;
}

void ServiceRun::running() {}

void ServiceRun::stopped(int) {}

} // namespace tlx::platform
