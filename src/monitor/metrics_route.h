#pragma once

#include "monitor/station_board.h"

class QHttpServer;

namespace tlx::monitor {

// GET /metrics on the server, from the board; gzip for a client that takes it.
void addMetricsRoute(QHttpServer& server, const StationBoard& board);

} // namespace tlx::monitor
