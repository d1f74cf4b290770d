// /metrics and the page's station list of tlx3097-monitor drawn in-process for STATIONS answering
// stations, COUNT times each: the CPU that one request costs the monitor, apart from the network
// and the machine's load. /metrics plain and gzip-compressed, on a steady board, on one where a
// tenth of the lines polled between two scrapes and on one where every station did (polls every
// second, scrapes every 15); the page's whole list and its changes-only answer after every
// station's values moved. Prints "key value" lines like the other benches.
#include "answering_board.h"
#include "monitor/http_encoding.h"
#include "monitor/metrics_text.h"
#include "monitor/station_board.h"
#include "monitor/web/page_json.h"
#include "monitor/web/station_changes.h"
#include "process_stats.h"
#include "report.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

using namespace tlx;

namespace {

struct Figures {
    double cpuMicroseconds = 0; // mean CPU per request
    double medianMicroseconds = 0;
    double p99Microseconds = 0;
    qsizetype bytes = 0;
};

// COUNT requests, each after `between` (not counted) has changed the board, after two that are
// not counted either: the first answers fault in the buffers that the next ones use again.
Figures measure(int count, const std::function<void(int)>& between,
                const std::function<QByteArray()>& request) {
    for (int i = 0; i < 2; ++i) {
        between(i);
        request();
    }
    std::vector<double> times;
    double cpu = 0;
    Figures figures;
    for (int i = 0; i < count; ++i) {
        between(i);
        QElapsedTimer timer;
        const double before = bench::cpuSeconds();
        timer.start();
        figures.bytes = request().size();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        cpu += bench::cpuSeconds() - before;
    }
    figures.cpuMicroseconds = cpu * 1e6 / count;
    figures.medianMicroseconds = bench::percentile(times, 50);
    figures.p99Microseconds = bench::percentile(times, 99);
    return figures;
}

void report(const std::string& prefix, const Figures& figures, bool times = false) {
    bench::report((prefix + "bytes").c_str(), static_cast<double>(figures.bytes), 0);
    if (times) {
        bench::report((prefix + "median_us").c_str(), figures.medianMicroseconds, 1);
        bench::report((prefix + "p99_us").c_str(), figures.p99Microseconds, 1);
    }
    bench::report((prefix + "cpu_us_per_scrape").c_str(), figures.cpuMicroseconds, 1);
}

// A new reading of every station of every `every`-th line (from `first`), values moved a little.
void poll(monitor::StationBoard& board, const monitor::MonitorConfig& config, int round,
          int every) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype l = round % every; l < config.lines.size(); l += every)
        for (const monitor::StationConfig& station : config.lines[l].stations)
            board.recordReading(config.lines[l].name, station.station,
                                {2150 + round % 7, 4025 - round % 5, 100, now});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [stations, count] = bench::stationsAndCount(argc, argv);
    const monitor::MonitorConfig config = bench::eightALine(stations);
    monitor::StationBoard board(config);
    bench::recordAnswers(board, config);
    bench::report("metrics.stations", stations, 0);

    monitor::MetricsText metrics(board);
    const auto steady = [](int) {};
    const auto tenth = [&](int round) { poll(board, config, round, 10); };
    const auto all = [&](int round) { poll(board, config, round, 1); };
    const auto plain = [&] { return metrics.render(); };
    const auto gzip = [&] { return metrics.renderGzip(); };
    report("metrics.", measure(count, steady, plain), true);
    report("metrics.gzip_", measure(count, steady, gzip), true);
    report("metrics.tenth_", measure(count, tenth, plain));
    report("metrics.tenth_gzip_", measure(count, tenth, gzip));
    report("metrics.all_", measure(count, all, plain));
    report("metrics.all_gzip_", measure(count, all, gzip));

    // The page: the whole list as a page opening takes it, then each second's changes.
    monitor::web::StationChanges changes(board);
    const auto whole = [&] {
        return monitor::web::stationsJson(board, changes.version(),
                                          QDateTime::currentDateTimeUtc());
    };
    const Figures wholeFigures = measure(count, steady, whole);
    bench::report("stations.whole_bytes", static_cast<double>(wholeFigures.bytes), 0);
    bench::report("stations.whole_cpu_us_per_request", wholeFigures.cpuMicroseconds, 1);
    QString version = changes.version();
    const auto changed = [&] {
        const QString now = changes.version();
        const QByteArray body = monitor::web::stationChangesJson(
            board, *changes.since(version), now, QDateTime::currentDateTimeUtc());
        version = now;
        return body;
    };
    const Figures changedFigures = measure(count, all, changed);
    bench::report("stations.changes_bytes", static_cast<double>(changedFigures.bytes), 0);
    bench::report("stations.changes_cpu_us_per_request", changedFigures.cpuMicroseconds, 1);
    return 0;
}
