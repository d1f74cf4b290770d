#pragma once

#include "monitor/history/history_file.h"

#include <QDateTime>

#include <chrono>

namespace tlx::monitor::history {

// What the history keeps: every sample of the last day, one-minute summaries up to the
// retention. What is past its time is deleted once a minute of flushes, a bounded amount per
// station each time, so that a long backlog never holds up the event loop.
inline constexpr std::chrono::hours FullResolution{24};
inline constexpr int FlushesPerPrune = 60;

HistoryFile::Result pruneExpired(HistoryFile& file, std::chrono::milliseconds retention,
                                 const QDateTime& now);

} // namespace tlx::monitor::history
