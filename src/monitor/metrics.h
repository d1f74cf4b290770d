#pragma once

#include "monitor/station_board.h"

#include <QByteArray>

class QHttpServer;

namespace tlx::monitor {

// The board in Prometheus' text exposition format, drawn afresh at every scrape: a station's
// temperature, humidity and illuminance appear only while its last poll succeeded, so a sensor
// that stopped answering leaves a gap, never its last value.
QByteArray renderMetrics(const StationBoard& board);

// GET /metrics on the server, from the board.
void addMetricsRoute(QHttpServer& server, const StationBoard& board);

} // namespace tlx::monitor
