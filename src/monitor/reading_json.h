#pragma once

#include "sensor/values.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

namespace tlx::monitor {

// A time as the page's JSON and MQTT write it: "2026-12-13T21:00:00.123Z" (UTC, milliseconds);
// null when there is none.
QJsonValue jsonTime(const QDateTime& time);

// One reading as the page's JSON and the MQTT state carry it:
// {"humidity":40.25,"illuminance":120,"temperature":21.5,"time":"2026-12-13T21:00:00.123Z"}.
QJsonObject readingJson(const sensor::Reading& reading);

} // namespace tlx::monitor
