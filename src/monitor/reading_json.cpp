/*
 * Builds the JSON of a reading; illuminance goes in as it is, while temperature and humidity are
 * converted first.
 */
#include "monitor/reading_json.h"

namespace tlx::monitor {

QJsonValue jsonTime(const QDateTime& time) {
    // Converting to UTC first makes the text end in "Z" whatever zone the time was held in.
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QJsonObject readingJson(const sensor::Reading& reading) {
    return QJsonObject{{QStringLiteral("temperature"), sensor::fromHundredths(reading.temperature)},
                       {QStringLiteral("humidity"), sensor::fromHundredths(reading.humidity)},
                       {QStringLiteral("illuminance"), reading.illuminance},
                       {QStringLiteral("time"), jsonTime(reading.time)}};
}

} // namespace tlx::monitor
