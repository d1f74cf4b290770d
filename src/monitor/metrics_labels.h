#pragma once

#include "monitor/station_view.h"

#include <QList>

#include <array>
#include <string>
#include <vector>

namespace tlx::monitor {

// A station's labels around the one a family adds in between (the result of an exchange).
struct StationLabels {
    std::string head; // {line="..",location="..",name="..",
    std::string tail; // station=".."}
};

// The label texts of /metrics, made when the board's stations are set (at start and at each
// reload), so that a scrape only copies them.
struct MetricsLabels {
    std::vector<StationLabels> stations;              // in the board's order
    std::vector<std::string> lines;                   // {line=".."}, in the board's order
    std::array<std::string, PollResultCount> results; // result="..", by PollResult
};

MetricsLabels metricsLabels(const QList<StationView>& stations, const QList<LineView>& lines);

} // namespace tlx::monitor
