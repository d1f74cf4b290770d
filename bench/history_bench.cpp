// The page's history in its SQLite file: the CPU a sample costs to write (a batch a second, as
// the monitor writes), the file's size per station and day at each resolution, memory while a
// day is written, and the cost of reading a day and 30 days of one station.
//   tlx3097-bench-history [STATIONS]    (default 32: 4 lines x 8 stations, 24 h at 1 s each)
#include "monitor/history/history.h"
#include "monitor/web/page_json.h"
#include "process_stats.h"
#include "report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <ctime>

using namespace tlx::monitor;
using namespace tlx::monitor::web;
using namespace tlx::monitor::history;

namespace {

// Runs work five times and takes the nearest-rank 50th percentile, the third smallest time, so one
// slow run, such as a first read on cold caches, does not move the figure. What work assigns by
// reference is left from the fifth run.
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

// Bytes of the file's pages that hold one table and its keys.
double tableBytes(const QString& path, const char* table) {
    // Opens its own read-only connection, separate from the one History holds.
    sqlite3* db = nullptr;
    double bytes = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // dbstat is there only if SQLite was built with it; without it the prepare fails, stmt
        // stays null and the result is 0. A name with no pages gives one row holding NULL, which
        // also reads as 0.
        sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE name = ?", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
        if (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW)
            bytes = sqlite3_column_double(stmt, 0);
        // Finalizing comes before closing, since sqlite3_close refuses a connection that still has
        // statements. Both calls accept null.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the divisions by stations below
    // stay defined.
    const int stations = argc > 1 ? std::max(1, atoi(argv[1])) : 32;
    MonitorConfig config;
    // Rounds up to whole lines: 33 stations give (33 + 7) / 8 = 5 lines, the last with 33 - 32 = 1
    // station.
    for (int l = 0; l < (stations + 7) / 8; ++l) {
        LineConfig line;
        line.name = QStringLiteral("line%1").arg(l);
        for (int s = 1; s <= std::min(8, stations - 8 * l); ++s)
            line.stations.append({s, QStringLiteral("Station %1").arg(s), QStringLiteral("Room")});
        config.lines.append(line);
    }
    // Declared before history, so it is destroyed after it and the directory outlives its use.
    QTemporaryDir dir;
    config.history.path = dir.filePath("history.sqlite");
    StationBoard board(config);
    const int day = 24 * 60 * 60;
    // Starts a day back, so that the simulated samples end at about the present.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-day);
    const StationView first = board.stations().first();
    {
        // 29 days of minutes before the day of samples, for the first station: a 30-day read.
        HistoryFile file(config.history.path);
        file.open();
        std::vector<HistoryRow> minutes;
        // Counts down from 41760 to 1, so rows go in oldest first and the last lies one minute
        // before the day of samples.
        for (int minute = 29 * 24 * 60; minute > 0; --minute) {
            HistoryRow row{first.line, first.station, {}, 2050, 2150, 4500, 4600};
            row.point.msecsSinceEpoch = start.addSecs(-60 * minute).toMSecsSinceEpoch();
            row.point.temperature = 2100;
            row.point.humidity = 4550;
            minutes.push_back(row);
        }
        file.write({}, minutes);
    }

    // Taken once the seed rows are freed and before History exists, so the growth includes what
    // History itself allocates.
    const double rssBefore = tlx::bench::rssAnonMiB();
    double rssPeak = rssBefore;
    History history(board, config.history);
    // Process CPU time, not elapsed time; it also covers the board's work and the memory readings
    // in the loop.
    const std::clock_t cpuStart = std::clock();
    for (int second = 0; second < day; ++second) {
        const QDateTime time = start.addSecs(second);
        // The samples reach history through the board. The sine swings between 2000 and 2200 about
        // every 3770 simulated seconds, so stored values vary.
        for (const StationView& status : board.stations())
            board.recordReading(
                status.line, status.station,
                Reading{qRound(2100 + 100 * std::sin(second / 600.0)), 4550, 100, time});
        // One flush per simulated second makes each batch one sample per station, 32 by default.
        history.flush();
        if (second % 3600 == 0)
            rssPeak = std::max(rssPeak, tlx::bench::rssAnonMiB());
    }
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double rssAfter = tlx::bench::rssAnonMiB();
    tlx::bench::report("history.stations", stations, 0);
    // With 32 stations, 27.648 CPU seconds over 86400 seconds would give 10 µs a sample.
    tlx::bench::report("history.write_cpu_us_per_sample", cpuSeconds * 1e6 / day / stations, 2);
    tlx::bench::report("history.rss_growth_kib_over_the_day", (rssAfter - rssBefore) * 1024, 0);
    tlx::bench::report("history.rss_peak_growth_kib", (rssPeak - rssBefore) * 1024, 0);
    const QString path = history.path();
    tlx::bench::report("history.sample_kib_per_station_day",
                       tableBytes(path, "sample") / 1024 / stations, 0);
    // The first station's 29 extra days are left out: a day of minutes per station.
    tlx::bench::report("history.minute_kib_per_station_day",
                       tableBytes(path, "minute") / 1024 / (stations + 29), 1);
    tlx::bench::report("history.file_mib", QFileInfo(path).size() / 1048576.0, 1);

    QByteArray json;
    QList<HistoryPoint> points;
    // The last station has no seeded minutes, so reading all of it is a one-day read; with
    // STATIONS 1 it is the first station and has all 30 days.
    const StationView& other = board.stations().last();
    tlx::bench::report("history.json_day_ms", medianMs([&] {
                           json = historyJson(other, history.points(other.line, other.station));
                       }));
    tlx::bench::report("history.json_day_kib", json.size() / 1024.0, 0);
    // The newest sample is at start + 86399 s, so this bound, start + 86340 s, leaves about a
    // minute to read.
    const qint64 lastMinute = start.addSecs(day - 60).toMSecsSinceEpoch();
    tlx::bench::report("history.json_since_minute_ms", medianMs([&] {
                           json = historyJson(
                               other, history.points(other.line, other.station, lastMinute));
                       }));
    tlx::bench::report("history.read_30_days_ms",
                       medianMs([&] { points = history.points(first.line, first.station); }));
    tlx::bench::report("history.read_30_days_points", points.size(), 0);
    // Reads the points again, so the time beyond read_30_days_ms is roughly the cost of building
    // the JSON.
    tlx::bench::report("history.json_30_days_ms", medianMs([&] {
                           json = historyJson(first, history.points(first.line, first.station));
                       }));
    QByteArray csv;
    tlx::bench::report("history.csv_day_ms", medianMs([&] {
                           csv = historyCsv(history.points(other.line, other.station));
                       }));
    tlx::bench::report("history.csv_day_kib", csv.size() / 1024.0, 0);
    return 0;
}
