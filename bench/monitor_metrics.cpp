// /metrics of tlx3097-monitor drawn in-process for STATIONS answering stations, COUNT times, plain
// and gzip-compressed: the CPU that one scrape costs the monitor, apart from the network and the
// machine's load. Prints
// "key value" lines like the other benches.
#include "answering_board.h"
#include "monitor/http_encoding.h"
#include "monitor/metrics.h"
#include "monitor/station_board.h"
#include "process_stats.h"
#include "report.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace tlx;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [stations, count] = bench::stationsAndCount(argc, argv);
    const monitor::MonitorConfig config = bench::eightALine(stations);
    monitor::StationBoard board(config);
    bench::recordAnswers(board, config);

    const monitor::MetricsText metrics(board);
    std::vector<double> times;
    qsizetype bytes = 0;
    qsizetype gzipBytes = 0;
    const double cpuBefore = bench::cpuSeconds();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        bytes = metrics.render().size();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    const double cpu = bench::cpuSeconds() - cpuBefore;
    // The answer Prometheus gets: drawn, then gzip-compressed.
    const double gzipCpuBefore = bench::cpuSeconds();
    for (int i = 0; i < count; ++i)
        gzipBytes = monitor::gzip(metrics.render()).size();
    const double gzipCpu = bench::cpuSeconds() - gzipCpuBefore;
    bench::report("metrics.stations", stations, 0);
    bench::report("metrics.bytes", static_cast<double>(bytes), 0);
    bench::report("metrics.median_us", bench::percentile(times, 50), 1);
    bench::report("metrics.p99_us", bench::percentile(times, 99), 1);
    bench::report("metrics.cpu_us_per_scrape", cpu * 1e6 / count, 1);
    bench::report("metrics.gzip_bytes", static_cast<double>(gzipBytes), 0);
    bench::report("metrics.gzip_cpu_us_per_scrape", gzipCpu * 1e6 / count, 1);
    return 0;
}
