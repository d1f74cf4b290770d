#pragma once

#include "monitor/history/history.h"
#include "monitor/station_board.h"
#include "monitor/web/station_changes.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace tlx::monitor::web {

// GET /api/stations: every configured station in configuration order, with its reading only
// while it answers (`current`), its last good reading and since when it is silent; the `time` and
// the `version` of the answer.
QByteArray stationsJson(const StationBoard& board, const QString& version, const QDateTime& now);

// GET /api/stations?since=VERSION, what an open page needs each second: `changed`, the stations
// whose state changed, each as in stationsJson with its `index` in the list; `readings`, for the
// stations that answered before and still answer with other values, three integers each: index,
// temperature and humidity in hundredths; and `version`.
QByteArray stationChangesJson(const StationBoard& board, const StationChanges::Delta& delta,
                              const QString& version, const QDateTime& now);

// GET /api/history: the points of one station as columns (`time` in ms since 1970 UTC,
// `temperature` and `humidity` null where a gap begins), ready for a chart; compact JSON.
QByteArray historyJson(const StationView& station, const QList<history::HistoryPoint>& points);

// The CSV download: time (UTC, ISO 8601), temperature, humidity, status.
QByteArray historyCsv(const QList<history::HistoryPoint>& points);

// `since` as the endpoints take it: ms since 1970 UTC, or an ISO 8601 date and time with its
// offset (2026-12-13T21:00:00Z); empty for anything else.
std::optional<qint64> parseSince(const QString& text);

} // namespace tlx::monitor::web
