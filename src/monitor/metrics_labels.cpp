/*
 * Builds the label texts in pieces that join without added punctuation: a head ends in a comma, a
 * result ends in a comma and a tail closes the brace, so head + tail is as complete as head +
 * result + tail.
 */
#include "monitor/metrics_labels.h"

#include "monitor/exposition_writer.h"

namespace tlx::monitor {

MetricsLabels metricsLabels(const QList<StationView>& stations, const QList<LineView>& lines) {
    MetricsLabels labels;
    // Pushed in list order, since draw looks labels up by the station's position.
    for (const StationView& station : stations)
        labels.stations.push_back({"{line=\"" + escapedLabelValue(station.line) + "\",location=\"" +
                                       escapedLabelValue(station.location) + "\",name=\"" +
                                       escapedLabelValue(station.name) + "\",",
                                   "station=\"" + std::to_string(station.station) + "\"}"});
    for (const LineView& line : lines)
        labels.lines.push_back("{line=\"" + escapedLabelValue(line.name) + "\"}");
    // Counts through the enum's values from 0, so a result's label has the same index as its
    // counter in a station's results.
    for (int i = 0; i < PollResultCount; ++i)
        labels.results[static_cast<std::size_t>(i)] =
            std::string("result=\"") + sensor::pollResultName(static_cast<PollResult>(i)) + "\",";
    return labels;
}

} // namespace tlx::monitor
