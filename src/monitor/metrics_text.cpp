/*
 * Draws the board as exposition text and keeps, for each station and family, where its samples lie
 * in that text and which values they show. The next draw compares the board with these values and
 * copies the old bytes where nothing moved. Two buffers take turns: one holds the previous answer
 * and is read while the other is written, and they swap at the end. render and renderGzip share
 * this state, so either can reuse what the other drew.
 */
#include "monitor/metrics_text.h"

#include "monitor/exposition_writer.h"
#include "monitor/metrics_gauges.h"

#include <bit>
#include <string_view>
#include <utility>

namespace tlx::monitor {

MetricsText::MetricsText(const StationBoard& board) : board_(board) {
    follow();
}

// Must run before labels or segments are indexed by station, as they match only the station list
// they were made from. generation_ starts at 0 and the board's at 1, so the constructor's call
// always builds them. Segments come second because their cuts depend on the labels' lengths.
void MetricsText::follow() {
    if (generation_ == board_.generation())
        return;
    generation_ = board_.generation();
    labels_ = metricsLabels(board_.stations(), board_.lines());
    segments_ = metricsSegments(board_.stations(), labels_.stations);
}

QByteArray MetricsText::render(std::optional<double> previousBuildSeconds) {
    return draw(previousBuildSeconds);
}

// The segment ends belong to the text drawn in this same call; compress needs both to tell which
// segments read as before.
QByteArray MetricsText::renderGzip(std::optional<double> previousBuildSeconds) {
    return gzip_.compress(draw(previousBuildSeconds), segmentEnds_);
}

QByteArray MetricsText::draw(std::optional<double> previousBuildSeconds) {
    follow();
    const QList<StationView>& stations = board_.stations();
    const auto count = static_cast<std::size_t>(stations.size());
    // A station's samples whose values are the same as in the previous answer are copied from it.
    const bool reuse = drawn_.generation == board_.generation() &&
                       drawn_.spans.size() == (1 + StationGauges.size()) * count;
    // On the first draw or after a new station list, the old offsets may belong to other stations.
    // Emptied spans have size 0, which makes the loops below format everything.
    if (!reuse) {
        drawn_.generation = board_.generation();
        drawn_.spans.assign((1 + StationGauges.size()) * count, {});
        drawn_.results.assign(count, {});
        drawn_.values.assign(StationGauges.size() * count, std::nullopt);
    }
    // The buffer of the answer before the previous one, unless an answer still holds it: no new
    // pages to fault in for every scrape.
    const qsizetype expected =
        std::max<qsizetype>(drawn_.text.size() + drawn_.text.size() / 8, 4096);
    // A text of 80,000 bytes asks for 90,000, an eighth more, to leave room for growth.
    if (!spare_.isDetached())
        spare_ = QByteArray(expected, Qt::Uninitialized);
    else if (spare_.size() < expected)
        spare_.resize(expected);
    // Stays valid for the whole draw, since drawn_.text is not touched before the swap at the end.
    const char* const previous = drawn_.text.constData();
    ExpositionWriter out(spare_, segmentEnds_);
    const char* const exchanges = "tlx3097_exchanges_total";
    out.family(exchanges, "Polls of the station's readings by how they ended.", "counter");
    for (std::size_t s = 0; s < count; ++s) {
        if (segments_.exchanges[s])
            out.cut();
        const StationView& station = stations[static_cast<qsizetype>(s)];
        // Until it is overwritten at the end of this pass, the span holds offsets into the
        // previous text; from then on, into the new one.
        Span& span = drawn_.spans[s];
        const qsizetype at = out.mark();
        if (reuse && span.size > 0 && station.results == drawn_.results[s]) {
            out.copy(previous + span.begin, span.size);
        } else {
            const StationLabels& labels = labels_.stations[s];
            for (std::size_t i = 0; i < PollResultCount; ++i)
                out.sample(exchanges, {labels.head, labels_.results[i], labels.tail},
                           static_cast<double>(station.results[i]));
            drawn_.results[s] = station.results;
        }
        span = {at, out.size() - at};
    }
    const char* const buildInfo = "tlx3097_build_info";
    out.family(buildInfo, "Version of tlx3097-monitor; the value is always 1.", "gauge");
    out.sample(buildInfo, {"{version=\"" TLX_VERSION "\"}"}, 1);
    for (std::size_t g = 0; g < StationGauges.size(); ++g) {
        const Gauge<StationView>& gauge = StationGauges[g];
        out.family(gauge.name, gauge.help, "gauge");
        for (std::size_t s = 0; s < count; ++s) {
            if (segments_.gauges[s])
                out.cut();
            // The first count spans are the exchanges', hence 1 + g here but g for the values.
            // With 3 stations, gauge 1 of station 2 has span 8 and value 5.
            Span& span = drawn_.spans[(1 + g) * count + s];
            std::optional<double>& drawn = drawn_.values[g * count + s];
            const std::optional<double> value = gauge.value(stations[static_cast<qsizetype>(s)]);
            // Forgetting the span matters: if the same value came back later, an old span would
            // point at bytes of a text that is gone.
            if (!value) {
                span = {};
                drawn.reset();
                continue;
            }
            const qsizetype at = out.mark();
            // The same bits, so that 0 and -0 are told apart.
            if (reuse && span.size > 0 && drawn &&
                std::bit_cast<quint64>(*drawn) == std::bit_cast<quint64>(*value)) {
                // Comparing bits also lets an unchanged NaN be copied, which == would never call
                // equal.
                out.copy(previous + span.begin, span.size);
            } else {
                const StationLabels& labels = labels_.stations[s];
                out.sample(gauge.name, {labels.head, labels.tail}, *value);
                drawn = value;
            }
            span = {at, out.size() - at};
        }
    }
    // No cut is made from here on, so the line gauges, the writes and the scrape duration, which
    // differs at nearly every answer, end up together in the last segment.
    const QList<LineView>& lines = board_.lines();
    for (const Gauge<LineView>& gauge : LineGauges) {
        out.family(gauge.name, gauge.help, "gauge");
        for (qsizetype l = 0; l < lines.size(); ++l)
            if (const std::optional<double> value = gauge.value(lines[l]))
                out.sample(gauge.name, {labels_.lines[static_cast<std::size_t>(l)]}, *value);
    }
    // Rare, and only of stations that had one: never copied, each in the last segment.
    const char* const writes = "tlx3097_writes_total";
    out.family(writes, "Writes the sensor acknowledged through the line's Modbus TCP server.",
               "counter");
    for (std::size_t s = 0; s < count; ++s) {
        const StationView& station = stations[static_cast<qsizetype>(s)];
        if (station.writes != 0)
            out.sample(writes, {labels_.stations[s].head, labels_.stations[s].tail},
                       static_cast<double>(station.writes));
    }
    const char* const scrape = "tlx3097_scrape_duration_seconds";
    out.family(scrape, "How long the monitor took to build its previous /metrics answer.", "gauge");
    if (previousBuildSeconds)
        out.sample(scrape, {}, *previousBuildSeconds);
    out.finish();
    // Only after finish() does the new text become the previous one. The returned QByteArray
    // shares its buffer, and the next draw writes into the other.
    std::swap(spare_, drawn_.text);
    return drawn_.text;
}

} // namespace tlx::monitor
