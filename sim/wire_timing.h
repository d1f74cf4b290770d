#pragma once

#include <QtGlobal>

#include <chrono>

namespace tlx::sim {

// Time the bytes take on the wire at baud, 10 bits a byte (start, 8 data, stop); zero when the
// line has no baud rate.
std::chrono::microseconds wireTime(int baud, qsizetype bytes);

} // namespace tlx::sim
