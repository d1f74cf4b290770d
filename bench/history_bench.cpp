// The page's history: memory of a full day per station and the cost of answering for it.
//   tlx3097-bench-history [STATIONS]    (default 32: 4 lines x 8 stations, 24 h at 1 s each)
#include "monitor/web/history.h"
#include "monitor/web/page_json.h"
#include "process_stats.h"
#include "report.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>

using namespace tlx::monitor;
using namespace tlx::monitor::web;

namespace {

template <typename Work> double medianMs(Work work) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return tlx::bench::percentile(ms, 50);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int stations = argc > 1 ? std::max(1, atoi(argv[1])) : 32;
    MonitorConfig config;
    for (int l = 0; l < (stations + 7) / 8; ++l) {
        LineConfig line;
        line.name = QStringLiteral("line%1").arg(l);
        for (int s = 1; s <= std::min(8, stations - 8 * l); ++s)
            line.stations.append({s, QStringLiteral("Station %1").arg(s), QStringLiteral("Room")});
        config.lines.append(line);
    }
    StationBoard board(config);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const double rssBefore = tlx::bench::rssAnonMiB();
    History history(board, History::DefaultCapacity, start);
    for (int second = 0; second < History::DefaultCapacity; ++second) {
        const QDateTime time = start.addSecs(second);
        for (const StationStatus& status : board.stations())
            board.recordReading(status.line, status.station,
                                Reading{21 + std::sin(second / 600.0), 45.5, 100, time});
    }
    const double rssAfter = tlx::bench::rssAnonMiB();
    tlx::bench::report("history.stations", stations, 0);
    tlx::bench::report("history.allocated_kib_per_station",
                       history.allocatedBytes() / 1024.0 / stations, 1);
    tlx::bench::report("history.rss_kib_per_station", (rssAfter - rssBefore) * 1024 / stations, 1);

    const StationStatus& first = board.stations().first();
    QByteArray json;
    tlx::bench::report("history.json_day_ms", medianMs([&] {
                           json = historyJson(first, history.points(first.line, first.station));
                       }));
    tlx::bench::report("history.json_day_kib", json.size() / 1024.0, 0);
    const qint64 lastMinute = start.addSecs(History::DefaultCapacity - 60).toMSecsSinceEpoch();
    tlx::bench::report("history.json_since_minute_ms", medianMs([&] {
                           json = historyJson(
                               first, history.points(first.line, first.station, lastMinute));
                       }));
    QByteArray csv;
    tlx::bench::report("history.csv_day_ms", medianMs([&] {
                           csv = historyCsv(history.points(first.line, first.station));
                       }));
    tlx::bench::report("history.csv_day_kib", csv.size() / 1024.0, 0);
    return 0;
}
