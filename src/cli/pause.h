#pragma once

#include <chrono>

namespace tlx::cli {

// Waits the time in an event loop, or less when a stop is asked for.
void pause(std::chrono::milliseconds time);

} // namespace tlx::cli
