#pragma once

#include "monitor/station_board.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

class QHttpServer;

namespace tlx::monitor {

// The board in Prometheus' text exposition format. A station's temperature, humidity and
// illuminance appear only while its last poll succeeded, so a sensor that stopped answering leaves
// a gap, never its last value. The label text of every station is made once, so a scrape only
// formats the values.
class MetricsText {
public:
    explicit MetricsText(const StationBoard& board);

    // previousBuildSeconds: how long the previous answer took to build, when there was one.
    QByteArray render(std::optional<double> previousBuildSeconds = std::nullopt) const;

private:
    struct StationLabels {
        std::string head; // {line="..",location="..",name="..",
        std::string tail; // station=".."}
    };

    // The label texts, made again when a reload changed the board's stations.
    void refreshLabels() const;

    const StationBoard& board_;
    mutable quint64 labelsGeneration_ = 0;
    mutable std::vector<StationLabels> stationLabels_; // in the board's order
    mutable std::vector<std::string> lineLabels_;      // {line=".."}, in the board's order
    mutable qsizetype lastSize_ = 0;
};

// GET /metrics on the server, from the board; gzip for a client that takes it.
void addMetricsRoute(QHttpServer& server, const StationBoard& board);

} // namespace tlx::monitor
