#pragma once

#include "monitor/mqtt/mqtt_topics.h"
#include "monitor/station_view.h"

#include <QByteArray>

namespace tlx::monitor::mqtt {

// {"temperature":…,"humidity":…,"illuminance":…,"time":"…"} of one reading.
QByteArray statePayload(const Reading& reading);

// Home Assistant's discovery record of one entity of the station's device: it is available
// while both the station's availability and the monitor's status say "online".
QByteArray discoveryPayload(const TopicNames& topics, const StationView& station,
                            Quantity quantity);

} // namespace tlx::monitor::mqtt
