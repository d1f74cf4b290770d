/*
 * Turns the station board into the text of a /metrics answer, reusing as much of the previous
 * answer as still holds. A request reaches draw() through render() or renderGzip(); draw() walks
 * the gauge tables and the board's lists and sends each family through a Writer, which fills a
 * buffer and notes where compressible segments end. Spans and values remembered from the last draw
 * tell which stations' bytes can be copied. All these caches are indexed by the station's position
 * on the board, so a new board generation voids them together.
 */
#include "monitor/metrics.h"

#include "monitor/http_encoding.h"

#include <QElapsedTimer>
#include <QHttpServer>

#include <algorithm>
#include <array>
#include <bit>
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

// The table's size also sets the size of spans_ and drawnValues_, and an entry's position is its
// index there, so a new gauge needs no more than its entry and the array's count.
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
         // The text format's convention is seconds: 1700000000500 ms becomes 1700000000.5.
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
    // A bare quote would end the label value early and a bare newline would end the sample, so a
    // name such as Lab "A" is written Lab \"A\". Going byte by byte keeps UTF-8 intact, since no
    // byte of a multi-byte character equals one of these three.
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

// Appends the text format's pieces to a buffer kept from one answer to the next, and notes where
// the segments that are compressed on their own end.
class Writer {
public:
    // The size of out is the room to write in, not the length of the text: size_ counts the bytes
    // written, and out holds unwritten bytes past it until finish() truncates.
    Writer(QByteArray& out, std::vector<qsizetype>& ends) : out_(out), ends_(ends) {
        ends_.clear();
    }

    // A family's HELP and TYPE go out with its first sample: a family with none is left out.
    void family(const char* name, const char* help, const char* type) {
        // Cutting before the header is pending puts HELP and TYPE in the same segment as the
        // family's first sample.
        cut();
        pending_ = {name, help, type};
    }

    // Where the next sample begins, after its family's HELP and TYPE when it is the first.
    qsizetype mark() {
        // Callers that remember a sample's position must take it from here, not from size(): the
        // header is then already written and stays out of the span. A span that included it would
        // repeat HELP and TYPE when copied.
        if (pending_.name != nullptr) {
            for (const std::string_view part : {"# HELP ", pending_.name, " ", pending_.help,
                                                "\n# TYPE ", pending_.name, " ", pending_.type})
                add(part);
            add("\n");
            pending_ = {};
        }
        return size_;
    }

    // Samples as an earlier answer wrote them.
    void copy(const char* text, qsizetype size) { add({text, static_cast<std::size_t>(size)}); }

    qsizetype size() const { return size_; }

    void sample(std::string_view name, std::initializer_list<std::string_view> labels,
                double value) {
        mark();
        std::size_t length = name.size() + MostPerNumber;
        for (const std::string_view part : labels)
            length += part.size();
        // Room for the longest possible sample is made once, before the cursor is taken, because
        // growing the buffer can move it. The parts are then written without further checks, and
        // size_ advances by what was really used.
        room(static_cast<qsizetype>(length));
        char* cursor = out_.data() + size_;
        cursor = put(cursor, name);
        for (const std::string_view part : labels)
            cursor = put(cursor, part);
        *cursor++ = ' ';
        cursor = number(cursor, value);
        *cursor++ = '\n';
        size_ = cursor - out_.data();
    }

    // Ends a segment here, unless it would be empty.
    void cut() {
        // Keeps the ends strictly increasing: with the last end at 100 and size_ still 100, a
        // second cut adds nothing.
        if (size_ > (ends_.empty() ? 0 : ends_.back()))
            ends_.push_back(size_);
    }

    void finish() {
        cut();
        out_.truncate(size_);
    }

private:
    // The longest number has 23 characters, as in -1.234567890123456e-308, so the bound leaves
    // slack and to_chars does not run out of room.
    static constexpr std::size_t MostPerNumber = 40; // the blank, the number and the newline

    static char* put(char* cursor, std::string_view text) {
        std::memcpy(cursor, text.data(), text.size());
        return cursor + text.size();
    }

    // 16 significant digits in the shortest form, whatever the locale; the text format's names
    // for the values that are no number. Whole numbers (counters, states) take the short way,
    // which writes the same digits.
    static char* number(char* cursor, double value) {
        if (std::isnan(value))
            return put(cursor, "NaN");
        if (std::isinf(value))
            return put(cursor, value > 0 ? "+Inf" : "-Inf");
        char* const end = cursor + MostPerNumber - 2;
        constexpr double WholeBelow = 1e15;
        // Below 1e15 a whole number fits both long long and the 16 digits, so both ways agree.
        // Negative zero is kept out because the integer conversion would drop its sign.
        if (std::abs(value) < WholeBelow && value == std::trunc(value) &&
            !(value == 0 && std::signbit(value)))
            return std::to_chars(cursor, end, static_cast<long long>(value)).ptr;
        // Sixteen digits hide the rounding of binary fractions: 0.1 + 0.2 comes out as 0.3, where
        // 17 digits would give 0.30000000000000004.
        return std::to_chars(cursor, end, value, std::chars_format::general, 16).ptr;
    }

    void add(std::string_view text) {
        room(static_cast<qsizetype>(text.size()));
        std::memcpy(out_.data() + size_, text.data(), text.size());
        size_ += static_cast<qsizetype>(text.size());
    }

    void room(qsizetype length) {
        // Doubling keeps the number of reallocations low. A buffer of 4096 with 4090 used and 100
        // wanted grows to 8192; a single piece larger than the doubled size gets exactly what it
        // needs.
        if (size_ + length > out_.size())
            out_.resize(std::max(out_.size() * 2, size_ + length));
    }

    struct Header {
        const char* name = nullptr;
        const char* help = nullptr;
        const char* type = nullptr;
    };

    QByteArray& out_;
    std::vector<qsizetype>& ends_;
    qsizetype size_ = 0;
    Header pending_;
};

} // namespace

MetricsText::MetricsText(const StationBoard& board)
    : board_(board), gzip_(std::make_unique<SegmentedGzip>()) {
    refreshLabels();
}

void MetricsText::refreshLabels() const {
    if (labelsGeneration_ == board_.generation())
        return;
    labelsGeneration_ = board_.generation();
    stationLabels_.clear();
    lineLabels_.clear();
    // The text is split where the exchange counters insert their result label; the gauges write
    // head and tail back to back.
    for (const StationStatus& status : board_.stations())
        stationLabels_.push_back({"{line=\"" + escaped(status.line) + "\",location=\"" +
                                      escaped(status.location) + "\",name=\"" +
                                      escaped(status.name) + "\",",
                                  "station=\"" + std::to_string(status.station) + "\"}"});
    for (const LineStatus& line : board_.lines())
        lineLabels_.push_back("{line=\"" + escaped(line.name) + "\"}");
    // Roughly the text of a sample but its labels: the name, a result label, the value.
    constexpr std::size_t ExchangeSample = 64;
    constexpr std::size_t GaugeSample = 56;
    // Must follow the loops above, since segmentStarts adds up the label lengths. The exchanges
    // write PollResultCount samples for a station and a gauge at most one, hence two separate sets
    // of cuts.
    exchangeCuts_ = segmentStarts(PollResultCount, ExchangeSample);
    gaugeCuts_ = segmentStarts(1, GaugeSample);
}

std::vector<bool> MetricsText::segmentStarts(std::size_t samples, std::size_t sampleBytes) const {
    // A segment holds whole lines where it can: the stations of a line change together.
    constexpr std::size_t Target = 16 * 1024;
    const QList<StationStatus>& stations = board_.stations();
    std::vector<bool> starts(static_cast<std::size_t>(stations.size()), false);
    std::size_t bytes = 0;
    for (qsizetype s = 0; s < stations.size(); ++s) {
        const bool lineBegins = s > 0 && stations[s].line != stations[s - 1].line;
        // With 72 bytes of labels a gauge sample counts as 128 bytes, so the target of 16384 is
        // reached after 128 stations, and the next station that begins another line starts a
        // segment. If no line begins, the cut comes at 65536 bytes, before station index 512.
        // Station 0 never gets one, as family() has already cut there.
        if ((bytes >= Target && lineBegins) || bytes >= 4 * Target) {
            starts[static_cast<std::size_t>(s)] = true;
            bytes = 0;
        }
        const StationLabels& labels = stationLabels_[static_cast<std::size_t>(s)];
        bytes += samples * (sampleBytes + labels.head.size() + labels.tail.size());
    }
    return starts;
}

QByteArray MetricsText::render(std::optional<double> previousBuildSeconds) const {
    return draw(previousBuildSeconds);
}

QByteArray MetricsText::renderGzip(std::optional<double> previousBuildSeconds) const {
    return gzip_->compress(draw(previousBuildSeconds), segmentEnds_);
}

// Although const, this rewrites the mutable caches and buffers, so two threads must not render
// from the same object at once.
QByteArray MetricsText::draw(std::optional<double> previousBuildSeconds) const {
    refreshLabels();
    const QList<StationStatus>& stations = board_.stations();
    const auto count = static_cast<std::size_t>(stations.size());
    // A station's samples whose values are the same as in the previous answer are copied from it.
    const bool reuse = drawnGeneration_ == board_.generation() &&
                       spans_.size() == (1 + StationGauges.size()) * count;
    // The fresh spans have size 0, which sends every station through formatting below. The size
    // check in reuse also catches a first draw whose generation happens to match the initial 0.
    if (!reuse) {
        drawnGeneration_ = board_.generation();
        spans_.assign((1 + StationGauges.size()) * count, {});
        drawnResults_.assign(count, {});
        drawnValues_.assign(StationGauges.size() * count, std::nullopt);
    }
    // The buffer of the answer before the previous one, unless an answer still holds it: no new
    // pages to fault in for every scrape.
    const qsizetype expected = std::max<qsizetype>(drawn_.size() + drawn_.size() / 8, 4096);
    // QByteArray shares its data, so writing to a buffer that an answer still holds would first
    // copy all of it.
    if (!spare_.isDetached())
        spare_ = QByteArray(expected, Qt::Uninitialized);
    else if (spare_.size() < expected)
        spare_.resize(expected);
    // Stays valid for the whole draw, because drawn_ is left alone until the swap at the end; the
    // old spans are offsets into this text.
    const char* const previous = drawn_.constData();
    Writer out(spare_, segmentEnds_);
    const char* const exchanges = "tlx3097_exchanges_total";
    out.family(exchanges, "Polls of the station's readings by how they ended.", "counter");
    for (std::size_t s = 0; s < count; ++s) {
        if (exchangeCuts_[s])
            out.cut();
        const StationStatus& status = stations[static_cast<qsizetype>(s)];
        Span& span = spans_[s];
        const qsizetype at = out.mark();
        // The reference still holds the previous answer's position here; it is overwritten after
        // the copy.
        if (reuse && span.size > 0 && status.results == drawnResults_[s]) {
            out.copy(previous + span.begin, span.size);
        } else {
            const StationLabels& labels = stationLabels_[s];
            for (int i = 0; i < PollResultCount; ++i) {
                const std::string_view result = pollResultName(static_cast<PollResult>(i));
                // Results that never occurred are written too, with 0, so a counter is there
                // before its first increase.
                out.sample(exchanges, {labels.head, "result=\"", result, "\",", labels.tail},
                           static_cast<double>(status.results[i]));
            }
            drawnResults_[s] = status.results;
        }
        span = {at, out.size() - at};
    }
    const char* const buildInfo = "tlx3097_build_info";
    out.family(buildInfo, "Version of tlx3097-monitor; the value is always 1.", "gauge");
    out.sample(buildInfo, {"{version=\"" TLX_VERSION "\"}"}, 1);
    for (std::size_t g = 0; g < StationGauges.size(); ++g) {
        const StationGauge& gauge = StationGauges[g];
        out.family(gauge.name, gauge.help, "gauge");
        for (std::size_t s = 0; s < count; ++s) {
            if (gaugeCuts_[s])
                out.cut();
            // The exchanges take the first count spans, the gauges follow. With 100 stations,
            // gauge 2 of station 5 has span 305 and drawn value 205.
            Span& span = spans_[(1 + g) * count + s];
            std::optional<double>& drawn = drawnValues_[g * count + s];
            const Value value = gauge.value(stations[static_cast<qsizetype>(s)]);
            if (!value) {
                // Forgetting the span makes the value be formatted anew when it returns, as the
                // answer drawn now has no text to copy.
                span = {};
                drawn.reset();
                continue;
            }
            // Taken after the check for a value, since mark() would otherwise write the header of
            // a family without samples.
            const qsizetype at = out.mark();
            // The same bits, so that 0 and -0 are told apart.
            if (reuse && span.size > 0 && drawn &&
                std::bit_cast<quint64>(*drawn) == std::bit_cast<quint64>(*value)) {
                out.copy(previous + span.begin, span.size);
            } else {
                out.sample(gauge.name, {stationLabels_[s].head, stationLabels_[s].tail}, *value);
                drawn = value;
            }
            span = {at, out.size() - at};
        }
    }
    const QList<LineStatus>& lines = board_.lines();
    for (const LineGauge& gauge : LineGauges) {
        out.family(gauge.name, gauge.help, "gauge");
        for (qsizetype l = 0; l < lines.size(); ++l)
            if (const Value value = gauge.value(lines[l]))
                out.sample(gauge.name, {lineLabels_[static_cast<std::size_t>(l)]}, *value);
    }
    const char* const scrape = "tlx3097_scrape_duration_seconds";
    out.family(scrape, "How long the monitor took to build its previous /metrics answer.", "gauge");
    if (previousBuildSeconds)
        out.sample(scrape, {}, *previousBuildSeconds);
    out.finish();
    // The text just drawn becomes the one to copy from, and the older buffer the next to fill. The
    // returned QByteArray shares drawn_, which is how an answer can still hold that buffer two
    // draws later.
    std::swap(spare_, drawn_);
    return drawn_;
}

void addMetricsRoute(QHttpServer& server, const StationBoard& board) {
    struct Route {
        MetricsText text;
        std::optional<double> previousBuild;
    };
    // MetricsText cannot be copied because of its unique_ptr; copies of the handler share this
    // one, and with it the caches. The board is held by reference and must outlive the handler.
    auto route = std::make_shared<Route>(Route{MetricsText(board), std::nullopt});
    server.route(
        "/metrics", QHttpServerRequest::Method::Get, [route](const QHttpServerRequest& request) {
            QElapsedTimer timer;
            timer.start();
            const QByteArray type = "text/plain; version=0.0.4; charset=utf-8";
            QByteArray compressed;
            if (acceptsGzip(request))
                compressed = route->text.renderGzip(route->previousBuild);
            // An empty result stands both for a client that does not take gzip and for a failed
            // compression. In the second case the text is drawn again, mostly by copying.
            QHttpServerResponse response =
                compressed.isEmpty() ? plainResponse(type, route->text.render(route->previousBuild))
                                     : gzipResponse(type, compressed);
            // Includes compression and shows up in the next answer: 1500000 ns is reported as
            // 0.0015.
            route->previousBuild = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            return response;
        });
}

} // namespace tlx::monitor
