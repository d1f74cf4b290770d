#include "platform/port_details.h"

// A system whose serial ports tell nothing beyond their path.
namespace tlx::platform {

QString portDescription(const QString&) {
    return {};
}

QList<qint16> systemComNumbers() {
    return {};
}

std::optional<LatencyTimer> adapterLatencyTimer(const QString&) {
    return std::nullopt;
}

} // namespace tlx::platform
