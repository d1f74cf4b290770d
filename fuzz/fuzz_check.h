#pragma once

#include <cstdio>
#include <cstdlib>

namespace tlx::fuzz {

// A broken invariant aborts, which libFuzzer reports as a crash and keeps the input for.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace tlx::fuzz
