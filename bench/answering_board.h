#pragma once

// What the /metrics benchmarks draw from: STATIONS stations, eight a line, each just answered.
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tlx::bench {

struct StationsAndCount {
    int stations = 0;
    int count = 0;
};

// The two arguments STATIONS COUNT; usage and exit code 2 otherwise.
inline StationsAndCount stationsAndCount(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STATIONS COUNT\n", argv[0]);
        std::exit(2);
    }
    return {QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt()};
}

inline monitor::MonitorConfig eightALine(int stations) {
    monitor::MonitorConfig config;
    for (int first = 0; first < stations; first += 8) {
        monitor::LineConfig line;
        line.name = QStringLiteral("line%1").arg(first / 8 + 1);
        for (int s = 1; s <= 8 && first + s <= stations; ++s)
            line.stations.append({s, QStringLiteral("Room %1").arg(first + s), "Floor 1"});
        config.lines.append(line);
    }
    return config;
}

// 21.50 °C, 40.25 %RH, 100 and zero offsets for every station, now.
inline void recordAnswers(monitor::StationBoard& board, const monitor::MonitorConfig& config) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const monitor::LineConfig& line : config.lines)
        for (const monitor::StationConfig& station : line.stations) {
            board.recordReading(line.name, station.station, {2150, 4025, 100, now});
            board.recordOffsets(line.name, station.station, {0, 0, now});
        }
}

} // namespace tlx::bench
