#pragma once

#include <cstdio>

namespace tlx::bench {

// One figure as "key value" on stdout, the form the benchmark driver reads.
inline void report(const char* key, double value, int decimals = 3) {
    std::printf("%s %.*f\n", key, decimals, value);
    std::fflush(stdout);
}

} // namespace tlx::bench
