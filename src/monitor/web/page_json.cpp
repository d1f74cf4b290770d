#include "monitor/web/page_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cstdlib>

namespace tlx::monitor::web {

namespace {

QJsonValue timeText(const QDateTime& time) {
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QJsonValue readingJson(const std::optional<Reading>& reading) {
    if (!reading)
        return QJsonValue();
    return QJsonObject{{"time", timeText(reading->time)},
                       {"temperature", reading->temperatureCelsius},
                       {"humidity", reading->humidityPercent},
                       {"illuminance", reading->illuminance}};
}

// A day of history is 86400 points: the columns are written straight into the reply, without
// a QJsonValue per number, so that the event loop is not held up while the pollers wait.
void appendNumber(QByteArray& out, qint64 value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendHundredths(QByteArray& out, int hundredths) {
    if (hundredths < 0)
        out += '-';
    const int magnitude = std::abs(hundredths);
    appendNumber(out, magnitude / 100);
    out += '.';
    out += char('0' + magnitude % 100 / 10);
    out += char('0' + magnitude % 10);
}

// "2026-12-13T21:00:00.123Z", the date worked out once a day.
class IsoTimeWriter {
public:
    void append(QByteArray& out, qint64 msecs) {
        constexpr qint64 MsecsPerDay = 86400000;
        const qint64 day = msecs >= 0 ? msecs / MsecsPerDay : (msecs + 1) / MsecsPerDay - 1;
        if (day != day_ || datePrefix_.isEmpty()) {
            day_ = day;
            datePrefix_ = QDateTime::fromMSecsSinceEpoch(day * MsecsPerDay, Qt::UTC)
                              .toString(QStringLiteral("yyyy-MM-ddT"))
                              .toLatin1();
        }
        const qint64 inDay = msecs - day * MsecsPerDay;
        out += datePrefix_;
        appendTwo(out, inDay / 3600000);
        out += ':';
        appendTwo(out, inDay / 60000 % 60);
        out += ':';
        appendTwo(out, inDay / 1000 % 60);
        out += '.';
        out += char('0' + inDay % 1000 / 100);
        appendTwo(out, inDay % 100);
        out += 'Z';
    }

private:
    static void appendTwo(QByteArray& out, qint64 value) {
        out += char('0' + value / 10);
        out += char('0' + value % 10);
    }
    qint64 day_ = 0;
    QByteArray datePrefix_;
};

} // namespace

QJsonObject stationsJson(const StationBoard& board, const QDateTime& now) {
    QJsonArray stations;
    for (const StationStatus& status : board.stations()) {
        stations.append(QJsonObject{{"line", status.line},
                                    {"station", status.station},
                                    {"name", status.name},
                                    {"location", status.location},
                                    {"state", QString::fromLatin1(stationStateName(status.state))},
                                    {"current", readingJson(status.current)},
                                    {"last_good", readingJson(status.lastGood)},
                                    {"silent_since", timeText(status.silentSince)}});
    }
    return QJsonObject{{"time", timeText(now)}, {"stations", stations}};
}

QByteArray historyJson(const StationStatus& station, const QList<HistoryPoint>& points) {
    QByteArray out = QJsonDocument(QJsonObject{{"line", station.line},
                                               {"station", station.station},
                                               {"name", station.name},
                                               {"location", station.location}})
                         .toJson(QJsonDocument::Compact);
    out.chop(1); // the closing brace: the columns follow
    out.reserve(out.size() + points.size() * 24 + 64);
    auto column = [&](const char* name, auto appendValue) {
        out += ",\"";
        out += name;
        out += "\":[";
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (i > 0)
                out += ',';
            appendValue(points[i]);
        }
        out += ']';
    };
    column("time", [&](const HistoryPoint& p) { appendNumber(out, p.msecsSinceEpoch); });
    column("temperature", [&](const HistoryPoint& p) {
        p.gap ? void(out += "null") : appendHundredths(out, p.temperature);
    });
    column("humidity", [&](const HistoryPoint& p) {
        p.gap ? void(out += "null") : appendHundredths(out, p.humidity);
    });
    out += '}';
    return out;
}

QByteArray historyCsv(const QList<HistoryPoint>& points) {
    QByteArray csv = "time,temperature,humidity,status\n";
    csv.reserve(points.size() * 48 + csv.size());
    IsoTimeWriter time;
    for (const HistoryPoint& p : points) {
        time.append(csv, p.msecsSinceEpoch);
        if (p.gap) {
            csv += ",,,";
            csv += stationStateName(*p.gap);
        } else {
            csv += ',';
            appendHundredths(csv, p.temperature);
            csv += ',';
            appendHundredths(csv, p.humidity);
            csv += ",ok";
        }
        csv += '\n';
    }
    return csv;
}

std::optional<qint64> parseSince(const QString& text) {
    bool isNumber = false;
    const qint64 msecs = text.toLongLong(&isNumber);
    if (isNumber)
        return msecs;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time without its offset would be read in the monitor's zone: refuse it.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

} // namespace tlx::monitor::web
