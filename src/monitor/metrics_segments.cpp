#include "monitor/metrics_segments.h"

namespace tlx::monitor {
namespace {

// By station, whether a segment begins there, for a family of `samples` samples of about
// `sampleBytes` each but their labels.
std::vector<bool> segmentStarts(const QList<StationView>& stations,
                                const std::vector<StationLabels>& labels, std::size_t samples,
                                std::size_t sampleBytes) {
    constexpr std::size_t Target = 16 * 1024;
    std::vector<bool> starts(static_cast<std::size_t>(stations.size()), false);
    std::size_t bytes = 0;
    for (qsizetype s = 0; s < stations.size(); ++s) {
        const bool lineBegins = s > 0 && stations[s].line != stations[s - 1].line;
        if ((bytes >= Target && lineBegins) || bytes >= 4 * Target) {
            starts[static_cast<std::size_t>(s)] = true;
            bytes = 0;
        }
        const StationLabels& station = labels[static_cast<std::size_t>(s)];
        bytes += samples * (sampleBytes + station.head.size() + station.tail.size());
    }
    return starts;
}

} // namespace

MetricsSegments metricsSegments(const QList<StationView>& stations,
                                const std::vector<StationLabels>& labels) {
    // Roughly the text of a sample but its labels: the name, a result label, the value.
    constexpr std::size_t ExchangeSample = 64;
    constexpr std::size_t GaugeSample = 56;
    return {segmentStarts(stations, labels, PollResultCount, ExchangeSample),
            segmentStarts(stations, labels, 1, GaugeSample)};
}

} // namespace tlx::monitor
