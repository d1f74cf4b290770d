/*
 * Drives the window's own polling as a user would, by filling in the interval and calling the
 * click handlers, and reports how evenly it ticks and what it costs. Tick times come from the
 * window's timer, requests and replies from the port's counters, read as differences because the
 * port may have been used before.
 */
#include "bench_window.h"
#include "process_stats.h"
#include "report.h"
#include "window_runs.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tlx::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the reply to the last tick's query at 9600 baud.
constexpr int LastReplyMs = 300;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

void runPolling(BenchWindow& bench, int durationMs, int intervalMs) {
    // Declared before loop, the connection's context object: loop is destroyed first and ends the
    // connection, so no later tick can write to a vector that is gone.
    std::vector<Clock::time_point> ticks;
    QEventLoop loop;
    // Connected after the window's own handler: each time is taken once the tick's query is out.
    QObject::connect(&bench.window.Timer2(), &PollTimer::Timer, &loop,
                     [&ticks] { ticks.push_back(Clock::now()); });
    qobject_cast<QLineEdit*>(bench.window.control(QStringLiteral("txtTimerSet")))
        ->setText(QString::number(intervalMs));

    const long sentBefore = bench.port.written;
    const long repliesBefore = bench.port.dataReplies;
    const double rssStart = rssMiB();
    const double cpuStart = cpuSeconds();
    const auto wallStart = Clock::now();
    bench.window.cmdOneM_Click();
    QTimer::singleShot(durationMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    bench.window.cmdStopOnce_Click();
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = seconds(Clock::now() - wallStart);
    const double rssEnd = rssMiB();
    // Runs after the CPU, wall time and memory are taken, so the wait adds only late replies to
    // the count.
    runEventLoopFor(LastReplyMs);

    std::vector<double> intervals;
    // N ticks give N - 1 intervals; the wait from the click to the first tick is in none of them.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(seconds(ticks[i] - ticks[i - 1]) * 1000.0);
    report("poll.seconds", wall, 1);
    report("poll.interval_ms", intervalMs, 0);
    report("poll.ticks", double(ticks.size()), 0);
    report("poll.sent", double(bench.port.written - sentBefore), 0);
    report("poll.replies", double(bench.port.dataReplies - repliesBefore), 0);
    report("poll.tick_p50_ms", percentile(intervals, 50), 2);
    report("poll.tick_p99_ms", percentile(intervals, 99), 2);
    report("poll.tick_max_ms", percentile(intervals, 100), 2);
    report("poll.cpu_percent", 100.0 * cpu / wall, 2);
    report("poll.rss_start_mib", rssStart, 1);
    report("poll.rss_end_mib", rssEnd, 1);
    // The divisor is at least 1, so a run too short for a tick does not divide by zero.
    report("poll.cpu_ms_per_tick", 1000.0 * cpu / double(std::max<std::size_t>(ticks.size(), 1)),
           2);
}

} // namespace tlx::bench
