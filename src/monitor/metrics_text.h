#pragma once

#include "monitor/metrics_labels.h"
#include "monitor/metrics_segments.h"
#include "monitor/segmented_gzip.h"
#include "monitor/station_board.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

namespace tlx::monitor {

// The board in Prometheus' text exposition format, each station's samples copied from the
// previous answer while their values stay: a scrape formats only what moved. It keeps the
// previous answer and a buffer the size of it (twice the text's size); the labels and the
// segments are made again only when the board's stations are set (its generation).
class MetricsText {
public:
    explicit MetricsText(const StationBoard& board);

    // previousBuildSeconds: how long the previous answer took to build, when there was one.
    QByteArray render(std::optional<double> previousBuildSeconds = std::nullopt);
    // The same text gzip-compressed, the segments that read as last time not compressed again.
    // Empty when it cannot be compressed.
    QByteArray renderGzip(std::optional<double> previousBuildSeconds = std::nullopt);

private:
    // Where a station's samples are in the previous answer; none when it had none.
    struct Span {
        qsizetype begin = 0;
        qsizetype size = 0;
    };
    // The previous answer and what each station's samples in it show, by station.
    struct Drawn {
        QByteArray text;
        quint64 generation = 0;
        std::vector<Span> spans; // the exchanges', then each gauge's, by station
        std::vector<std::array<quint64, PollResultCount>> results;
        std::vector<std::optional<double>> values; // each gauge's, by station
    };

    void follow();
    QByteArray draw(std::optional<double> previousBuildSeconds);

    const StationBoard& board_;
    quint64 generation_ = 0; // of the labels and segments; the board's begins at 1
    MetricsLabels labels_;
    MetricsSegments segments_;
    Drawn drawn_;
    QByteArray spare_; // the buffer drawn into next, kept from the answer before
    std::vector<qsizetype> segmentEnds_;
    SegmentedGzip gzip_;
};

} // namespace tlx::monitor
