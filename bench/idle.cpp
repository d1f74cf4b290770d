/*
 * Measures what the shown window costs when the bench asks nothing of it: runIdle reads the
 * process's counters, lets the event loop run for the given time and reports the differences over
 * the wall time really spent.
 */
#include "bench_window.h"
#include "process_stats.h"
#include "report.h"
#include "window_runs.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tlx::bench {

void runIdle(BenchWindow& bench, int durationMs) {
    const bool open = bench.port.PortOpen();
    const double cpuStart = cpuSeconds();
    const long switchesStart = contextSwitches();
    const auto wallStart = std::chrono::steady_clock::now();
    runEventLoopFor(durationMs);
    const double cpu = cpuSeconds() - cpuStart;
    const long switches = contextSwitches() - switchesStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    report("idle.port_open", open ? 1 : 0, 0);
    report("idle.seconds", wall, 1);
    report("idle.cpu_percent", 100.0 * cpu / wall, 3);
    report("idle.wakeups_per_s", double(switches) / wall, 1);
}

void runEventLoopFor(int ms) {
    QEventLoop loop;
    // Qt's default coarse timer may be 5% off, hence the precise one.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tlx::bench
