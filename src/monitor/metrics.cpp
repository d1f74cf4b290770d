#include "monitor/metrics.h"

#include <QHttpServer>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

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

} // namespace

QByteArray renderMetrics(const StationBoard& board) {
    prometheus::Registry registry;
    gauge(registry, "tlx3097_build_info", "Version of tlx3097-monitor; the value is always 1.")
        .Add({{"version", TLX_VERSION}})
        .Set(1);
    auto& up = gauge(registry, "tlx3097_up", "1 when the station's last poll succeeded, else 0.");
    auto& temperature = gauge(registry, "tlx3097_temperature_celsius",
                              "Temperature the sensor measures, while it answers.");
    auto& humidity = gauge(registry, "tlx3097_relative_humidity_ratio",
                           "Relative humidity the sensor measures (0 to 1), while it answers.");
    auto& illuminance = gauge(registry, "tlx3097_illuminance_register",
                              "The sensor's illuminance register as it reads, while it answers.");
    auto& temperatureOffset = gauge(registry, "tlx3097_temperature_offset_celsius",
                                    "Calibration offset of the temperature, read hourly.");
    auto& humidityOffset = gauge(registry, "tlx3097_relative_humidity_offset_ratio",
                                 "Calibration offset of the relative humidity, read hourly.");
    auto& lastReading = gauge(registry, "tlx3097_last_reading_timestamp_seconds",
                              "Unix time of the station's last good reading.");
    auto& exchanges = prometheus::BuildCounter()
                          .Name("tlx3097_exchanges_total")
                          .Help("Polls of the station's readings by how they ended.")
                          .Register(registry);

    for (const StationStatus& status : board.stations()) {
        const Labels labels = stationLabels(status);
        up.Add(labels).Set(status.state == StationState::Answering ? 1 : 0);
        if (status.current) {
            temperature.Add(labels).Set(status.current->temperatureCelsius);
            humidity.Add(labels).Set(status.current->humidityPercent / 100.0);
            illuminance.Add(labels).Set(status.current->illuminance);
        }
        if (status.offsets) {
            temperatureOffset.Add(labels).Set(status.offsets->temperature);
            humidityOffset.Add(labels).Set(status.offsets->humidity / 100.0);
        }
        if (status.lastGood)
            lastReading.Add(labels).Set(
                static_cast<double>(status.lastGood->time.toMSecsSinceEpoch()) / 1000.0);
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
