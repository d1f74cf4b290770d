#include "platform/port_inventory.h"

// Where the system opens a serial port for one process at a time and guards none by a group:
// nothing to lock, no holders to name, no group to join.
namespace tlx::platform {

QString devicePathForName(const QString& name) {
    return name;
}

bool accessDenied(const QString&) {
    return false;
}

QList<PortHolder> portHolders(const QString&) {
    return {};
}

// accessDenied() never holds, so this is never shown.
QString portAccessCommand() {
    return {};
}

bool holdExclusively(qintptr) {
    return true;
}

} // namespace tlx::platform
