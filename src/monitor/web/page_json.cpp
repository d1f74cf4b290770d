#include "monitor/web/page_json.h"

#include "monitor/reading_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace tlx::monitor::web {

namespace {

QJsonValue readingOrNull(const std::optional<Reading>& reading) {
    return reading ? QJsonValue(readingJson(*reading)) : QJsonValue();
}

// A day of history is 86400 points: the columns are written straight into the reply, without
// a QJsonValue per number or a check per byte, so that the event loop is not held up for long
// while the pollers wait for their replies.
class TextBuffer {
public:
    static constexpr qsizetype MostPerPoint = 96; // a CSV row or three JSON numbers, with room

    TextBuffer(const QByteArray& start, qsizetype points) : bytes_(start) {
        bytes_.resize(start.size() + points * MostPerPoint / 3);
        cursor_ = bytes_.data() + start.size();
    }

    void roomForPoint() {
        const qsizetype used = cursor_ - bytes_.data();
        if (bytes_.size() - used < MostPerPoint) {
            bytes_.resize(std::max(2 * bytes_.size(), used + MostPerPoint));
            cursor_ = bytes_.data() + used;
        }
    }
    void put(char c) { *cursor_++ = c; }
    void put(std::string_view text) { cursor_ = std::copy(text.begin(), text.end(), cursor_); }
    void number(qint64 value) { cursor_ = std::to_chars(cursor_, cursor_ + 20, value).ptr; }
    void twoDigits(qint64 value) {
        put(char('0' + value / 10));
        put(char('0' + value % 10));
    }
    void hundredths(int value) { cursor_ = sensor::writeHundredths(cursor_, value); }
    QByteArray take() {
        bytes_.truncate(cursor_ - bytes_.data());
        return std::move(bytes_);
    }

private:
    QByteArray bytes_;
    char* cursor_;
};

// "2026-12-13T21:00:00.123Z", the date worked out once a day.
class IsoTimeWriter {
public:
    void put(TextBuffer& out, qint64 msecs) {
        constexpr qint64 MsecsPerDay = 86400000;
        const qint64 day = msecs >= 0 ? msecs / MsecsPerDay : (msecs + 1) / MsecsPerDay - 1;
        if (day != day_ || datePrefix_.empty()) {
            day_ = day;
            datePrefix_ = QDateTime::fromMSecsSinceEpoch(day * MsecsPerDay, Qt::UTC)
                              .toString(QStringLiteral("yyyy-MM-ddT"))
                              .toStdString();
        }
        const qint64 inDay = msecs - day * MsecsPerDay;
        out.put(datePrefix_);
        out.twoDigits(inDay / 3600000);
        out.put(':');
        out.twoDigits(inDay / 60000 % 60);
        out.put(':');
        out.twoDigits(inDay / 1000 % 60);
        out.put('.');
        out.put(char('0' + inDay % 1000 / 100));
        out.twoDigits(inDay % 100);
        out.put('Z');
    }

private:
    qint64 day_ = 0;
    std::string datePrefix_;
};

QJsonObject stationJson(const StationStatus& status) {
    return QJsonObject{{"line", status.line},
                       {"station", status.station},
                       {"name", status.name},
                       {"location", status.location},
                       {"state", QString::fromLatin1(stationStateName(status.state))},
                       {"current", readingOrNull(status.current)},
                       {"last_good", readingOrNull(status.lastGood)},
                       {"silent_since", jsonTime(status.silentSince)}};
}

} // namespace

QJsonObject stationsJson(const StationBoard& board, const QDateTime& now) {
    QJsonArray stations;
    for (const StationStatus& status : board.stations())
        stations.append(stationJson(status));
    return QJsonObject{{"time", jsonTime(now)}, {"stations", stations}};
}

QByteArray stationChangesJson(const StationBoard& board, const StationChanges::Delta& delta,
                              const QString& version, const QDateTime& now) {
    QJsonArray changed;
    for (qsizetype index : delta.stations) {
        QJsonObject station = stationJson(board.stations().at(index));
        station.insert("index", index);
        changed.append(station);
    }
    QByteArray head =
        QJsonDocument(
            QJsonObject{{"changed", changed}, {"time", jsonTime(now)}, {"version", version}})
            .toJson(QJsonDocument::Compact);
    head.chop(1); // the closing brace: the readings follow
    // Drifting values change nearly every station every second: a dozen bytes each keep an open
    // page cheap at a thousand stations.
    TextBuffer out(head, delta.readings.size());
    out.roomForPoint();
    out.put(",\"readings\":[");
    for (qsizetype i = 0; i < delta.readings.size(); ++i) {
        const StationStatus& status = board.stations().at(delta.readings[i]);
        const Reading& reading = *status.lastGood;
        out.roomForPoint();
        if (i > 0)
            out.put(',');
        out.number(delta.readings[i]);
        out.put(',');
        out.number(reading.temperature);
        out.put(',');
        out.number(reading.humidity);
    }
    out.roomForPoint();
    out.put("]}");
    return out.take();
}

QByteArray historyJson(const StationStatus& station, const QList<history::HistoryPoint>& points) {
    QByteArray head = QJsonDocument(QJsonObject{{"line", station.line},
                                                {"station", station.station},
                                                {"name", station.name},
                                                {"location", station.location}})
                          .toJson(QJsonDocument::Compact);
    head.chop(1); // the closing brace: the columns follow
    TextBuffer out(head, points.size());
    auto column = [&](std::string_view name, auto putValue) {
        out.roomForPoint();
        out.put(name);
        for (qsizetype i = 0; i < points.size(); ++i) {
            out.roomForPoint();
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
    out.roomForPoint();
    out.put('}');
    return out.take();
}

QByteArray historyCsv(const QList<history::HistoryPoint>& points) {
    TextBuffer out("time,temperature,humidity,status\n", points.size());
    IsoTimeWriter time;
    for (const history::HistoryPoint& p : points) {
        out.roomForPoint();
        time.put(out, p.msecsSinceEpoch);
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
