#pragma once

#include "monitor/history/history.h"
#include "monitor/station_board.h"

class QHttpServer;

namespace tlx::monitor::web {

// The read-only page and its endpoints on the monitor's HTTP server:
//   GET /                         the page
//   GET /page/FILE                its scripts and styles, compiled into the program
//   GET /api/stations             stationsJson with its `version`
//   GET /api/stations?since=V     stationChangesJson after version V; the whole list when V is
//                                 not this run's
//   GET /api/history?line=L&station=N[&since=T]           historyJson
//   GET /api/history.csv?line=L&station=N[&since=T]       historyCsv, as a download
// board and history must outlive the server.
void addPageRoutes(QHttpServer& server, const StationBoard& board, const history::History& history);

} // namespace tlx::monitor::web
