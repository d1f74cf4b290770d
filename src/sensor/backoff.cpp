#include "sensor/backoff.h"

#include <algorithm>

namespace tlx::sensor {

std::chrono::milliseconds backoffDelay(int consecutiveFailures,
                                       std::chrono::milliseconds interval) {
    if (consecutiveFailures < BackoffAfterFailures)
        return std::chrono::milliseconds(0);
    const auto cap = std::max(LongestBackoff, interval);
    auto delay = interval;
    for (int i = BackoffAfterFailures; i <= consecutiveFailures && delay < cap; ++i)
        delay *= 2;
    return std::min(delay, cap);
}

} // namespace tlx::sensor
