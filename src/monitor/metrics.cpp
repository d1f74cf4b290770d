#include "monitor/metrics.h"

#include <QHttpServer>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <array>
#include <optional>
#include <vector>

namespace tlx::monitor {
namespace {

using prometheus::Labels;

prometheus::Family<prometheus::Gauge>& gauge(prometheus::Registry& registry, const char* name,
                                             const char* help) {
    return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
}

Labels stationLabels(const StationStatus& status) {
    return {{"line", status.line.toStdString()},
            {"station", std::to_string(status.station)},
            {"name", status.name.toStdString()},
            {"location", status.location.toStdString()}};
}

using Value = std::optional<double>;

// A gauge of each station, with no sample for a station that has no value.
struct StationGauge {
    const char* name;
    const char* help;
    Value (*value)(const StationStatus&);
};

const std::array<StationGauge, 7> StationGauges{{
    {"tlx3097_up", "1 when the station's last poll succeeded, else 0.",
     [](const StationStatus& s) -> Value { return s.state == StationState::Answering ? 1 : 0; }},
    {"tlx3097_temperature_celsius", "Temperature the sensor measures, while it answers.",
     [](const StationStatus& s) -> Value {
         return s.current ? Value(s.current->temperatureCelsius) : std::nullopt;
     }},
    {"tlx3097_relative_humidity_ratio",
     "Relative humidity the sensor measures (0 to 1), while it answers.",
     [](const StationStatus& s) -> Value {
         return s.current ? Value(s.current->humidityPercent / 100.0) : std::nullopt;
     }},
    {"tlx3097_illuminance_register",
     "The sensor's illuminance register as it reads, while it answers.",
     [](const StationStatus& s) -> Value {
         return s.current ? Value(s.current->illuminance) : std::nullopt;
     }},
    {"tlx3097_temperature_offset_celsius", "Calibration offset of the temperature, read hourly.",
     [](const StationStatus& s) -> Value {
         return s.offsets ? Value(s.offsets->temperature) : std::nullopt;
     }},
    {"tlx3097_relative_humidity_offset_ratio",
     "Calibration offset of the relative humidity, read hourly.",
     [](const StationStatus& s) -> Value {
         return s.offsets ? Value(s.offsets->humidity / 100.0) : std::nullopt;
     }},
    {"tlx3097_last_reading_timestamp_seconds", "Unix time of the station's last good reading.",
     [](const StationStatus& s) -> Value {
         return s.lastGood
                    ? Value(static_cast<double>(s.lastGood->time.toMSecsSinceEpoch()) / 1000.0)
                    : std::nullopt;
     }},
}};

} // namespace

QByteArray renderMetrics(const StationBoard& board) {
    prometheus::Registry registry;
    gauge(registry, "tlx3097_build_info", "Version of tlx3097-monitor; the value is always 1.")
        .Add({{"version", TLX_VERSION}})
        .Set(1);
    std::vector<prometheus::Family<prometheus::Gauge>*> stationGauges;
    for (const StationGauge& g : StationGauges)
        stationGauges.push_back(&gauge(registry, g.name, g.help));
    auto& exchanges = prometheus::BuildCounter()
                          .Name("tlx3097_exchanges_total")
                          .Help("Polls of the station's readings by how they ended.")
                          .Register(registry);

    for (const StationStatus& status : board.stations()) {
        const Labels labels = stationLabels(status);
        for (size_t i = 0; i < StationGauges.size(); ++i)
            if (const Value value = StationGauges[i].value(status))
                stationGauges[i]->Add(labels).Set(*value);
        for (int i = 0; i < PollResultCount; ++i) {
            Labels withResult = labels;
            withResult["result"] = pollResultName(static_cast<PollResult>(i));
            exchanges.Add(withResult).Increment(static_cast<double>(status.results[i]));
        }
    }
    return QByteArray::fromStdString(prometheus::TextSerializer().Serialize(registry.Collect()));
}

void addMetricsRoute(QHttpServer& server, const StationBoard& board) {
    server.route("/metrics", QHttpServerRequest::Method::Get, [&board] {
        return QHttpServerResponse("text/plain; version=0.0.4; charset=utf-8",
                                   renderMetrics(board));
    });
}

} // namespace tlx::monitor
