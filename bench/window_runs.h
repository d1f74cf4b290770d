#pragma once

namespace tlx::bench {

struct BenchWindow;

// Single queries back to back, each sent from the event loop once the previous reply is shown.
void runRoundTrips(BenchWindow& bench, int count);

// Loop at intervalMs for durationMs: ticks, queries, replies, tick spacing, CPU and RSS.
void runPolling(BenchWindow& bench, int durationMs, int intervalMs);

// The open port and the shown window with nothing polling, for durationMs.
void runIdle(BenchWindow& bench, int durationMs);

// Lets the event loop run for ms, as the operator's idle moments do.
void runEventLoopFor(int ms);

} // namespace tlx::bench
