#pragma once

#include "monitor/metrics_labels.h"
#include "monitor/station_view.h"

#include <QList>

#include <vector>

namespace tlx::monitor {

// Where the families of /metrics are cut into the segments that SegmentedGzip compresses on its
// own, by station: about 16 KiB each, whole lines where they can, since the stations of a line
// change together. Made with the labels, when the board's stations are set.
struct MetricsSegments {
    std::vector<bool> exchanges; // by station: a segment of the exchanges' family begins there
    std::vector<bool> gauges;    // the same in each gauge's family
};

MetricsSegments metricsSegments(const QList<StationView>& stations,
                                const std::vector<StationLabels>& labels);

} // namespace tlx::monitor
