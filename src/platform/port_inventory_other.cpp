#include "platform/port_inventory.h"

namespace tlx::platform {

bool accessDenied(const QString&) {
    return false;
}

} // namespace tlx::platform
