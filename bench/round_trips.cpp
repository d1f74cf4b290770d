#include "bench_window.h"
#include "process_stats.h"
#include "report.h"
#include "window_runs.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tlx::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A reply that never comes is counted as lost instead of stopping the run.
constexpr int ReplyTimeoutMs = 1000;
// The first queries warm caches and lazy set-up; they are not counted.
constexpr int WarmUpQueries = 10;

} // namespace

void runRoundTrips(BenchWindow& bench, int count) {
    // Whole round trip, and its parts: building and handing over the request, waiting for the
    // reply, showing it.
    std::vector<double> micros, sendMicros, awaitMicros, showMicros;
    micros.reserve(static_cast<std::size_t>(count));
    int started = 0;
    int lost = 0;
    bool waiting = false;
    Clock::time_point clickedAt;
    QEventLoop loop;
    QTimer replyTimeout;
    replyTimeout.setSingleShot(true);
    replyTimeout.setInterval(ReplyTimeoutMs);

    const std::function<void()> sendNext = [&] {
        if (started == count + WarmUpQueries) {
            loop.quit();
            return;
        }
        ++started;
        waiting = true;
        replyTimeout.start();
        clickedAt = Clock::now();
        bench.window.comDoOnce_Click();
    };
    const auto queueNext = [&] {
        QMetaObject::invokeMethod(&loop, sendNext, Qt::QueuedConnection);
    };
    QObject::connect(&replyTimeout, &QTimer::timeout, &loop, [&] {
        ++lost;
        waiting = false;
        queueNext();
    });
    const auto us = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    // The window's own handler first, so the time is taken once the values are in their boxes.
    bench.port.setOnComm([&] {
        const auto handlerAt = Clock::now();
        bench.window.exchange().OnComm();
        if (!waiting || bench.port.CommEvent() != CommEvReceive || !bench.port.lastReplyWasData)
            return;
        const auto shownAt = Clock::now();
        waiting = false;
        replyTimeout.stop();
        if (started > WarmUpQueries) {
            micros.push_back(us(shownAt - clickedAt));
            sendMicros.push_back(us(bench.port.outputReturnedAt - clickedAt));
            awaitMicros.push_back(us(handlerAt - bench.port.outputReturnedAt));
            showMicros.push_back(us(shownAt - handlerAt));
        }
        queueNext();
    });

    queueNext();
    const double cpuStart = cpuSeconds();
    loop.exec();
    const double cpu = cpuSeconds() - cpuStart;
    bench.port.setOnComm([&bench] { bench.window.exchange().OnComm(); });

    const auto* value =
        qobject_cast<QLineEdit*>(bench.window.control(QStringLiteral("txtValue(0)")));
    report("roundtrip.count", double(micros.size()), 0);
    report("roundtrip.lost", lost, 0);
    report("roundtrip.median_us", percentile(micros, 50), 1);
    report("roundtrip.p99_us", percentile(micros, 99), 1);
    report("roundtrip.cpu_us_per_trip", 1e6 * cpu / std::max(started, 1), 1);
    report("roundtrip.send_median_us", percentile(sendMicros, 50), 1);
    report("roundtrip.await_median_us", percentile(awaitMicros, 50), 1);
    report("roundtrip.show_median_us", percentile(showMicros, 50), 1);
    report("roundtrip.shown", QLocale::system().toDouble(value->text()), 2);
}

} // namespace tlx::bench
