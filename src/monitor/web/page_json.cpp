#include "monitor/web/page_json.h"

#include <QJsonArray>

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

QJsonValue optionalNumber(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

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

QJsonObject historyJson(const StationStatus& station, const QList<HistoryPoint>& points) {
    QJsonArray times;
    QJsonArray temperatures;
    QJsonArray humidities;
    for (const HistoryPoint& p : points) {
        times.append(p.msecsSinceEpoch);
        temperatures.append(optionalNumber(p.temperature));
        humidities.append(optionalNumber(p.humidity));
    }
    return QJsonObject{{"line", station.line},  {"station", station.station},
                       {"name", station.name},  {"location", station.location},
                       {"time", times},         {"temperature", temperatures},
                       {"humidity", humidities}};
}

QByteArray historyCsv(const QList<HistoryPoint>& points) {
    QByteArray csv = "time,temperature,humidity,status\n";
    for (const HistoryPoint& p : points) {
        csv += QDateTime::fromMSecsSinceEpoch(p.msecsSinceEpoch, Qt::UTC)
                   .toString(Qt::ISODateWithMs)
                   .toLatin1();
        if (p.temperature) {
            csv += ',' + QByteArray::number(*p.temperature, 'f', 2) + ',' +
                   QByteArray::number(*p.humidity, 'f', 2) + ",ok\n";
        } else {
            csv += ",,," + QByteArray(stationStateName(p.gapState)) + "\n";
        }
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
