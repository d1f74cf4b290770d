#pragma once

#include <chrono>

namespace tlx::sensor {

// Polls in a row a station may fail before it is tried less often.
inline constexpr int BackoffAfterFailures = 3;
// The longest a station that stopped answering waits for its next try.
inline constexpr std::chrono::milliseconds LongestBackoff{30'000};

// first, then twice as long at each further step, up to longest: the doubling of every back-off
// (a station's here, the MQTT session's reconnection). Step 0 gives first.
std::chrono::milliseconds doubledDelay(std::chrono::milliseconds first, int step,
                                       std::chrono::milliseconds longest);

// How long after its last failed poll a station is tried again: the next interval while it has
// failed fewer than BackoffAfterFailures polls in a row, then twice as long with every further
// failure, up to LongestBackoff (or the interval, when that is longer). So a dead sensor costs the
// others on its line one time-out per back-off period at most.
std::chrono::milliseconds backoffDelay(int consecutiveFailures, std::chrono::milliseconds interval);

} // namespace tlx::sensor
