#pragma once

#include "sensor/values.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

namespace tlx::monitor {

// A time as the MQTT state writes it: "2026-12-13T21:00:00.123Z" (UTC, milliseconds); null when
// there is none.
QJsonValue jsonTime(const QDateTime& time);

// One reading as the MQTT state carries it, in °C and %RH (fromHundredths):
// {"humidity":40.25,"illuminance":120,"temperature":21.5,"time":"2026-12-13T21:00:00.123Z"}.
// The page writes the same fields straight into its reply (web/page_json.cpp); its test holds
// it to this.
QJsonObject readingJson(const sensor::Reading& reading);

} // namespace tlx::monitor
