/*
 * Works out two cutoff times from now and has the file prune by them.
 */
#include "monitor/history/history_retention.h"

#include <algorithm>

namespace tlx::monitor::history {
namespace {

constexpr int PruneLimit = 5000;

} // namespace

HistoryFile::Result pruneExpired(HistoryFile& file, std::chrono::milliseconds retention,
                                 const QDateTime& now) {
    const qint64 msecs = now.toMSecsSinceEpoch();
    const auto full = std::chrono::duration_cast<std::chrono::milliseconds>(FullResolution);
    // With a retention of 6 hours both cutoffs lie 6 hours back: full samples never outlast the
    // retention.
    return file.prune(msecs - std::min(full, retention).count(), msecs - retention.count(),
                      PruneLimit);
}

} // namespace tlx::monitor::history
