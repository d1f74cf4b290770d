/*
 * Works out waiting times by doubling up to a cap; backoffDelay turns a count of failures into a
 * step for doubledDelay.
 */
#include "sensor/backoff.h"

#include <algorithm>

namespace tlx::sensor {

std::chrono::milliseconds doubledDelay(std::chrono::milliseconds first, int step,
                                       std::chrono::milliseconds longest) {
    auto delay = first;
    // Stopping at the cap also keeps a large step from overflowing the delay.
    for (int i = 0; i < step && delay < longest; ++i)
        delay *= 2;
    return std::min(delay, longest);
}

std::chrono::milliseconds backoffDelay(int consecutiveFailures,
                                       std::chrono::milliseconds interval) {
    if (consecutiveFailures < BackoffAfterFailures)
        return std::chrono::milliseconds(0);
    // With an interval of 1 s, the third failure gives 2 s, the fourth 4 s, and the seventh 32 s,
    // cut to 30 s.
    return doubledDelay(2 * interval, consecutiveFailures - BackoffAfterFailures,
                        std::max(LongestBackoff, interval));
}

} // namespace tlx::sensor
