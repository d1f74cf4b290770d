#pragma once

namespace tlx::sensor {

// How often the command line reads a sensor, log's polls as calibrate's samples, in ms: as the
// window's Loop takes it; a read of the readings holds a 9600-baud line about 30 ms. The monitor's
// lines take a range of their own, in their configuration.
inline constexpr int ShortestReadIntervalMs = 50;
inline constexpr int LongestReadIntervalMs = 60'000;

} // namespace tlx::sensor
