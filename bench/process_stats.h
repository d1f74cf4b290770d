#pragma once

#include <vector>

namespace tlx::bench {

// CPU time this process has used, user and system together, in seconds.
double cpuSeconds();

// Resident set size of this process in MiB.
double rssMiB();

// The part of it that is this process's own memory rather than mapped files (libraries, fonts).
double rssAnonMiB();

// Voluntary and involuntary context switches of this process so far: its wake-ups.
long contextSwitches();

// Nearest-rank percentile (0 < p <= 100) of the samples; 0 when there are none.
double percentile(std::vector<double> samples, double p);

} // namespace tlx::bench
