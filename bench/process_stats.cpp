/*
 * Takes this process's CPU time, memory and context switches from the kernel, and picks
 * percentiles out of sample lists. The memory and switch figures share one lookup that reads
 * /proc/self/status afresh on each call, so two figures taken in a row belong to slightly
 * different moments.
 */
#include "process_stats.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace tlx::bench {
namespace {

// The number after "Key:" in /proc/self/status.
long statusField(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a key from matching a longer name that begins with it.
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream rest(line.substr(key.size() + 1));
            long value = 0;
            rest >> value;
            return value;
        }
    }
    return 0;
}

} // namespace

double cpuSeconds() {
    // The same utime + stime as /proc/self/stat, in nanoseconds rather than clock ticks.
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double rssMiB() {
    return static_cast<double>(statusField("VmRSS")) / 1024.0;
}

double rssAnonMiB() {
    return static_cast<double>(statusField("RssAnon")) / 1024.0;
}

long contextSwitches() {
    return statusField("voluntary_ctxt_switches") + statusField("nonvoluntary_ctxt_switches");
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // For 4 samples and p = 50 the rank is 2: the second smallest, not a mean.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * double(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

} // namespace tlx::bench
