/*
 * Writes the answers of the page's endpoints as bytes, and reads the `since` value of a history
 * request. Each builder makes one TextBuffer with a guess at the final size, appends in output
 * order and ends with take(). Space is claimed with room() before the puts it must cover, because
 * put() stores through a bare cursor without a check: a longer text in a block needs a larger
 * claim. Both the full list and the delta write stations through putStation and putReading, so a
 * station has the same shape in the two.
 */
#include "monitor/web/page_json.h"

#include "monitor/web/json_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <string_view>
#include <utility>

namespace tlx::monitor::web {

namespace {

// A point of history as CSV or three JSON numbers, with room to spare.
constexpr qsizetype MostPerPoint = 96;

// One claim covers the fixed keys and the numbers up to the time. Temperature and humidity are
// held in hundredths and leave as plain numbers, so 2150 becomes 21.5.
void putReading(TextBuffer& out, const std::optional<Reading>& reading) {
    out.room(MostPerPoint);
    if (!reading) {
        out.put("null");
        return;
    }
    out.put("{\"humidity\":");
    out.hundredthsNumber(reading->humidity);
    out.put(",\"illuminance\":");
    out.number(reading->illuminance);
    out.put(",\"temperature\":");
    out.hundredthsNumber(reading->temperature);
    out.put(",\"time\":");
    out.time(reading->time);
    out.room(1);
    out.put('}');
}

// A station as the page takes it, its keys in the order QJsonObject gave them before.
void putStation(TextBuffer& out, const StationView& station, std::optional<qsizetype> index) {
    out.room(MostPerPoint);
    out.put("{\"current\":");
    putReading(out, station.current);
    out.room(MostPerPoint);
    // Only the delta passes an index; in the full list the place in the array says the same.
    if (index) {
        out.put(",\"index\":");
        out.number(*index);
    }
    out.put(",\"last_good\":");
    putReading(out, station.lastGood);
    for (const auto& [key, text] :
         {std::pair{",\"line\":", &station.line}, std::pair{",\"location\":", &station.location},
          std::pair{",\"name\":", &station.name}}) {
        // This covers the key alone: the longest, location with its comma, quotes and colon, takes
        // 12 of the 16 bytes.
        out.room(16);
        out.put(key);
        out.string(*text);
    }
    out.room(MostPerPoint);
    out.put(",\"silent_since\":");
    out.time(station.silentSince);
    out.room(MostPerPoint);
    out.put(",\"state\":\"");
    out.put(stationStateName(station.state));
    out.put("\",\"station\":");
    out.number(station.station);
    out.put('}');
}

// The time and the version that end both answers, and the closing brace when nothing follows.
void putTimeAndVersion(TextBuffer& out, const QDateTime& now, const QString& version) {
    // The object stays open here, since stationChangesJson still adds its readings after the
    // version; the callers write the closing brace.
    out.room(16);
    out.put(",\"time\":");
    out.time(now);
    out.room(16);
    out.put(",\"version\":");
    out.string(version);
}

// Most of a station's answer but its texts.
constexpr qsizetype StationBytes = 320;

} // namespace

QByteArray stationsJson(const StationBoard& board, const QString& version, const QDateTime& now) {
    const QList<StationView>& stations = board.stations();
    // Only a starting size, 3200 bytes for ten stations; the claims below still decide what may be
    // written.
    TextBuffer out("{\"stations\":[", stations.size() * StationBytes);
    for (qsizetype i = 0; i < stations.size(); ++i) {
        out.room(1);
        if (i > 0)
            out.put(',');
        putStation(out, stations[i], std::nullopt);
    }
    out.room(1);
    out.put(']');
    putTimeAndVersion(out, now, version);
    out.room(1);
    out.put('}');
    return out.take();
}

QByteArray stationChangesJson(const StationBoard& board, const StationChanges::Delta& delta,
                              const QString& version, const QDateTime& now) {
    TextBuffer out("{\"changed\":[", delta.stations.size() * StationBytes);
    // The delta holds positions in board.stations(), so it must be used before the board is
    // configured anew.
    for (qsizetype i = 0; i < delta.stations.size(); ++i) {
        out.room(1);
        if (i > 0)
            out.put(',');
        putStation(out, board.stations().at(delta.stations[i]), delta.stations[i]);
    }
    out.room(1);
    out.put(']');
    putTimeAndVersion(out, now, version);
    // Drifting values change nearly every station every second: a dozen bytes each keep an open
    // page cheap at a thousand stations.
    out.room(MostPerPoint);
    out.put(",\"readings\":[");
    for (qsizetype i = 0; i < delta.readings.size(); ++i) {
        // lastGood is read without a check, so a position may stand in delta.readings only if that
        // station has had a good reading. The values leave as raw hundredths in one flat list:
        // station 4 at 21.50 degrees and 48.00 % becomes 4,2150,4800.
        const Reading& reading = *board.stations().at(delta.readings[i]).lastGood;
        out.room(MostPerPoint);
        if (i > 0)
            out.put(',');
        out.number(delta.readings[i]);
        out.put(',');
        out.number(reading.temperature);
        out.put(',');
        out.number(reading.humidity);
    }
    out.room(MostPerPoint);
    out.put("]}");
    return out.take();
}

QByteArray historyJson(const StationView& station, const QList<history::HistoryPoint>& points) {
    QByteArray head = QJsonDocument(QJsonObject{{"line", station.line},
                                                {"station", station.station},
                                                {"name", station.name},
                                                {"location", station.location}})
                          .toJson(QJsonDocument::Compact);
    head.chop(1); // the closing brace: the columns follow
    TextBuffer out(head, points.size() * MostPerPoint / 3);
    // The name brings the opening bracket and this adds the closing one. Entry i of each column
    // belongs to point i, so a gap has to write null; skipping it would shift the values against
    // the times.
    auto column = [&](std::string_view name, auto putValue) {
        out.room(MostPerPoint);
        out.put(name);
        for (qsizetype i = 0; i < points.size(); ++i) {
            out.room(MostPerPoint);
            if (i > 0)
                out.put(',');
            putValue(points[i]);
        }
        out.put(']');
    };
    column(",\"time\":[", [&](const history::HistoryPoint& p) { out.number(p.msecsSinceEpoch); });
    column(",\"temperature\":[", [&](const history::HistoryPoint& p) {
        p.gap ? out.put("null") : out.hundredths(p.temperature);
    });
    column(",\"humidity\":[", [&](const history::HistoryPoint& p) {
        p.gap ? out.put("null") : out.hundredths(p.humidity);
    });
    out.room(MostPerPoint);
    out.put('}');
    return out.take();
}

QByteArray historyCsv(const QList<history::HistoryPoint>& points) {
    TextBuffer out("time,temperature,humidity,status\n", points.size() * MostPerPoint / 3);
    for (const history::HistoryPoint& p : points) {
        out.room(MostPerPoint);
        out.isoTime(p.msecsSinceEpoch);
        // A gap leaves both values empty and puts the state's name in the last field, so every row
        // has four fields: time,,,state beside time,21.50,48.00,ok.
        if (p.gap) {
            out.put(",,,");
            out.put(stationStateName(*p.gap));
        } else {
            out.put(',');
            out.hundredths(p.temperature);
            out.put(',');
            out.hundredths(p.humidity);
            out.put(",ok");
        }
        out.put('\n');
    }
    return out.take();
}

std::optional<qint64> parseSince(const QString& text) {
    // Up to 15 digits always fit a qint64. This form is tried first, so 2026 means 2026 ms after
    // 1970, not a year.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (digits.match(text).hasMatch())
        return text.toLongLong();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time without its offset would be read in the monitor's zone: refuse it.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

} // namespace tlx::monitor::web
