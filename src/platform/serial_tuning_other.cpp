/*
 * Answers each tuning request with Unsupported and one fixed text, leaving the handle untouched,
 * so callers need no special case for such a system.
 */
#include "platform/serial_tuning.h"

namespace tlx::platform {
namespace {

const QString NotHere = QStringLiteral("not on this system");

} // namespace

LowLatencyAnswer requestLowLatency(qintptr) {
    return {TuningAnswer::Unsupported, NotHere, std::nullopt};
}

Rs485Answer enableRs485(qintptr, const Rs485&) {
    return {TuningAnswer::Unsupported, NotHere};
}

Rs485Answer rs485Support(qintptr) {
    return {TuningAnswer::Unsupported, NotHere};
}

} // namespace tlx::platform
