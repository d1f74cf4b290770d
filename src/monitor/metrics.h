#pragma once

#include "monitor/segmented_gzip.h"
#include "monitor/station_board.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHttpServer;

namespace tlx::monitor {

// The board in Prometheus' text exposition format. A station's temperature, humidity and
// illuminance appear only while its last poll succeeded, so a sensor that stopped answering leaves
// a gap, never its last value. The label text of every station is made once, and a station's
// samples whose values did not change are copied from the previous answer: a scrape formats only
// what moved. It keeps the previous answer and a buffer the size of it (twice the text's size).
class MetricsText {
public:
    explicit MetricsText(const StationBoard& board);

    // previousBuildSeconds: how long the previous answer took to build, when there was one.
    QByteArray render(std::optional<double> previousBuildSeconds = std::nullopt) const;
    // The same text gzip-compressed, the segments that read as last time not compressed again.
    // Empty when it cannot be compressed.
    QByteArray renderGzip(std::optional<double> previousBuildSeconds = std::nullopt) const;

private:
    struct StationLabels {
        std::string head; // {line="..",location="..",name="..",
        std::string tail; // station=".."}
    };

    // The label texts, made again when a reload changed the board's stations.
    void refreshLabels() const;
    // Where a family's segments begin, by station: a segment is compressed on its own.
    std::vector<bool> segmentStarts(std::size_t samples, std::size_t sampleBytes) const;
    QByteArray draw(std::optional<double> previousBuildSeconds) const;

    const StationBoard& board_;
    mutable quint64 labelsGeneration_ = 0;
    mutable std::vector<StationLabels> stationLabels_; // in the board's order
    mutable std::vector<std::string> lineLabels_;      // {line=".."}, in the board's order
    mutable std::vector<bool> exchangeCuts_;           // by station: a segment begins there
    mutable std::vector<bool> gaugeCuts_;
    mutable std::vector<qsizetype> segmentEnds_;

    // The previous answer and where each station's samples are in it, with the values they show.
    struct Span {
        qsizetype begin = 0;
        qsizetype size = 0; // none
    };
    mutable QByteArray drawn_;
    mutable QByteArray spare_; // the buffer drawn into next, kept from the answer before
    mutable quint64 drawnGeneration_ = 0;
    mutable std::vector<Span> spans_; // the exchanges', then each gauge's, by station
    mutable std::vector<std::array<quint64, PollResultCount>> drawnResults_;
    mutable std::vector<std::optional<double>> drawnValues_; // each gauge's, by station
    std::unique_ptr<SegmentedGzip> gzip_;
};

// GET /metrics on the server, from the board; gzip for a client that takes it.
void addMetricsRoute(QHttpServer& server, const StationBoard& board);

} // namespace tlx::monitor
