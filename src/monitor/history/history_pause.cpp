/*
 * Turns the results of file operations into a running or paused state and logs the changes between
 * the two. open() passes its own result through usable(), as callers do with theirs; a fault there
 * ends in pause(), which starts the countdown that due() runs down.
 */
#include "monitor/history/history_pause.h"

#include "monitor/service_log.h"

namespace tlx::monitor::history {
namespace {

constexpr int TicksBeforeRetry = 10;

} // namespace

void HistoryPause::open() {
    if (usable(file_.open(), "open"))
        logLine(QStringLiteral("history in %1").arg(file_.path()));
}

bool HistoryPause::usable(const HistoryFile::Result& result, const char* doing) {
    if (result.ok()) {
        if (paused_)
            logLine(QStringLiteral("history resumed in %1").arg(file_.path()));
        paused_ = false;
        return true;
    }
    if (result.fault == HistoryFile::Fault::Corrupt) {
        const QString aside = file_.moveAside();
        if (aside.isEmpty()) {
            pause(QStringLiteral("%1 is not a usable database (%2) and cannot be moved aside")
                      .arg(file_.path(), result.message));
            return false;
        }
        logLine(QStringLiteral("history: %1 is not a usable database (%2); moved to %3, a new one "
                               "begins")
                    .arg(file_.path(), result.message, aside));
        // Even when the new file opens, the answer stays false: the operation that was asked for
        // did not go through.
        const HistoryFile::Result fresh = file_.open();
        if (!fresh.ok())
            pause(fresh.message);
        return false;
    }
    pause(
        QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(doing), file_.path(), result.message));
    return false;
}

void HistoryPause::pause(const QString& why) {
    // Set again at each failed retry: from 10, due() says no nine times and yes on the tenth call.
    retryInTicks_ = TicksBeforeRetry;
    if (paused_)
        return;
    paused_ = true;
    logLine(QStringLiteral("history paused: %1; polling goes on, tried again every %2 s")
                .arg(why)
                .arg(TicksBeforeRetry));
}

} // namespace tlx::monitor::history
