#pragma once

#include "registers.h"

#include <random>

namespace tlx::sim {

// One second of a slow random walk of the temperature (up to 0.05 °C) and the humidity (up to
// 0.2 %Rh), kept within what a room can plausibly show.
void driftOneSecond(Registers& registers, std::mt19937& engine);

} // namespace tlx::sim
