#include "monitor/metrics.h"

#include "monitor/http_encoding.h"

#include <QElapsedTimer>
#include <QHttpServer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace tlx::monitor {
namespace {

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
         return s.current ? Value(sensor::fromHundredths(s.current->temperature)) : std::nullopt;
     }},
    {"tlx3097_relative_humidity_ratio",
     "Relative humidity the sensor measures (0 to 1), while it answers.",
     [](const StationStatus& s) -> Value {
         return s.current ? Value(sensor::ratioFromHundredths(s.current->humidity)) : std::nullopt;
     }},
    {"tlx3097_illuminance_register",
     "The sensor's illuminance register as it reads, while it answers.",
     [](const StationStatus& s) -> Value {
         return s.current ? Value(s.current->illuminance) : std::nullopt;
     }},
    {"tlx3097_temperature_offset_celsius", "Calibration offset of the temperature, read hourly.",
     [](const StationStatus& s) -> Value {
         return s.offsets ? Value(sensor::fromHundredths(s.offsets->temperature)) : std::nullopt;
     }},
    {"tlx3097_relative_humidity_offset_ratio",
     "Calibration offset of the relative humidity, read hourly.",
     [](const StationStatus& s) -> Value {
         return s.offsets ? Value(sensor::ratioFromHundredths(s.offsets->humidity)) : std::nullopt;
     }},
    {"tlx3097_last_reading_timestamp_seconds", "Unix time of the station's last good reading.",
     [](const StationStatus& s) -> Value {
         return s.lastGood
                    ? Value(static_cast<double>(s.lastGood->time.toMSecsSinceEpoch()) / 1000.0)
                    : std::nullopt;
     }},
}};

// A gauge of each line.
struct LineGauge {
    const char* name;
    const char* help;
    Value (*value)(const LineStatus&);
};

double seconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

const std::array<LineGauge, 3> LineGauges{{
    {"tlx3097_line_open", "1 while the line's port or connection is open and polled, else 0.",
     [](const LineStatus& l) -> Value { return l.open ? 1 : 0; }},
    {"tlx3097_line_round_duration_seconds",
     "How long the line's last complete round of polls took, while the line is open.",
     [](const LineStatus& l) -> Value {
         return l.lastRound ? Value(seconds(*l.lastRound)) : std::nullopt;
     }},
    {"tlx3097_line_interval_seconds", "The line's configured polling interval.",
     [](const LineStatus& l) -> Value { return seconds(l.interval); }},
}};

// Label values escaped as the text format wants them.
std::string escaped(const QString& value) {
    std::string out;
    for (const char c : value.toStdString()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Appends the text format's pieces to one buffer, grown by doubling and cut to size at the end.
class Writer {
public:
    explicit Writer(qsizetype expected)
        : out_(std::max<qsizetype>(expected, 4096), Qt::Uninitialized) {}

    // A family's HELP and TYPE go out with its first sample: a family with none is left out.
    void family(const char* name, const char* help, const char* type) {
        pending_ = {name, help, type};
    }

    void sample(std::string_view name, std::initializer_list<std::string_view> labels,
                double value) {
        if (pending_.name != nullptr) {
            for (const std::string_view part : {"# HELP ", pending_.name, " ", pending_.help,
                                                "\n# TYPE ", pending_.name, " ", pending_.type})
                add(part);
            add("\n");
            pending_ = {};
        }
        add(name);
        for (const std::string_view part : labels)
            add(part);
        add(" ");
        add(number(value));
        add("\n");
    }

    QByteArray take() {
        out_.truncate(size_);
        return std::move(out_);
    }

private:
    // 16 significant digits in the shortest form, whatever the locale; the text format's names
    // for the values that are no number.
    std::string_view number(double value) {
        if (std::isnan(value))
            return "NaN";
        if (std::isinf(value))
            return value > 0 ? "+Inf" : "-Inf";
        const auto end = std::to_chars(digits_.data(), digits_.data() + digits_.size(), value,
                                       std::chars_format::general, 16)
                             .ptr;
        return {digits_.data(), static_cast<std::size_t>(end - digits_.data())};
    }

    void add(std::string_view text) {
        const auto length = static_cast<qsizetype>(text.size());
        if (size_ + length > out_.size())
            out_.resize(std::max(out_.size() * 2, size_ + length));
        std::memcpy(out_.data() + size_, text.data(), text.size());
        size_ += length;
    }

    struct Header {
        const char* name = nullptr;
        const char* help = nullptr;
        const char* type = nullptr;
    };

    QByteArray out_;
    qsizetype size_ = 0;
    Header pending_;
    std::array<char, 32> digits_{};
};

} // namespace

MetricsText::MetricsText(const StationBoard& board) : board_(board) {
    refreshLabels();
}

void MetricsText::refreshLabels() const {
    if (labelsGeneration_ == board_.generation())
        return;
    labelsGeneration_ = board_.generation();
    stationLabels_.clear();
    lineLabels_.clear();
    for (const StationStatus& status : board_.stations())
        stationLabels_.push_back({"{line=\"" + escaped(status.line) + "\",location=\"" +
                                      escaped(status.location) + "\",name=\"" +
                                      escaped(status.name) + "\",",
                                  "station=\"" + std::to_string(status.station) + "\"}"});
    for (const LineStatus& line : board_.lines())
        lineLabels_.push_back("{line=\"" + escaped(line.name) + "\"}");
}

QByteArray MetricsText::render(std::optional<double> previousBuildSeconds) const {
    refreshLabels();
    Writer out(lastSize_ + lastSize_ / 8);
    const QList<StationStatus>& stations = board_.stations();
    const char* const exchanges = "tlx3097_exchanges_total";
    out.family(exchanges, "Polls of the station's readings by how they ended.", "counter");
    for (qsizetype s = 0; s < stations.size(); ++s) {
        const StationLabels& labels = stationLabels_[s];
        for (int i = 0; i < PollResultCount; ++i) {
            const std::string_view result = pollResultName(static_cast<PollResult>(i));
            out.sample(exchanges, {labels.head, "result=\"", result, "\",", labels.tail},
                       static_cast<double>(stations[s].results[i]));
        }
    }
    const char* const buildInfo = "tlx3097_build_info";
    out.family(buildInfo, "Version of tlx3097-monitor; the value is always 1.", "gauge");
    out.sample(buildInfo, {"{version=\"" TLX_VERSION "\"}"}, 1);
    for (const StationGauge& gauge : StationGauges) {
        out.family(gauge.name, gauge.help, "gauge");
        for (qsizetype s = 0; s < stations.size(); ++s)
            if (const Value value = gauge.value(stations[s]))
                out.sample(gauge.name, {stationLabels_[s].head, stationLabels_[s].tail}, *value);
    }
    const QList<LineStatus>& lines = board_.lines();
    for (const LineGauge& gauge : LineGauges) {
        out.family(gauge.name, gauge.help, "gauge");
        for (qsizetype l = 0; l < lines.size(); ++l)
            if (const Value value = gauge.value(lines[l]))
                out.sample(gauge.name, {lineLabels_[l]}, *value);
    }
    const char* const scrape = "tlx3097_scrape_duration_seconds";
    out.family(scrape, "How long the monitor took to build its previous /metrics answer.", "gauge");
    if (previousBuildSeconds)
        out.sample(scrape, {}, *previousBuildSeconds);
    QByteArray text = out.take();
    lastSize_ = text.size();
    return text;
}

void addMetricsRoute(QHttpServer& server, const StationBoard& board) {
    struct Route {
        MetricsText text;
        std::optional<double> previousBuild;
    };
    auto route = std::make_shared<Route>(Route{MetricsText(board), std::nullopt});
    server.route("/metrics", QHttpServerRequest::Method::Get,
                 [route](const QHttpServerRequest& request) {
                     QElapsedTimer timer;
                     timer.start();
                     QHttpServerResponse response =
                         encodedResponse(request, "text/plain; version=0.0.4; charset=utf-8",
                                         route->text.render(route->previousBuild));
                     route->previousBuild = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                     return response;
                 });
}

} // namespace tlx::monitor
