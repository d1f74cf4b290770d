/*
 * Reports nothing taken, no count and no line, which sends callers down Qt's ordinary path.
 */
#include "platform/port_descriptor.h"

namespace tlx::platform {

std::optional<qsizetype> writeAtOnce(qintptr, QByteArrayView) {
    return 0;
}

std::optional<qsizetype> sendAtOnce(qintptr, QByteArrayView) {
    return 0;
}

std::optional<int> bytesWaiting(qintptr) {
    return std::nullopt;
}

bool lineStillThere(qintptr) {
    return false;
}

} // namespace tlx::platform
