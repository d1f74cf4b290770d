#pragma once

#include "cli/csv_log.h"
#include "cli/line_session.h"
#include "platform/signal_watch.h"

#include "cli/exit_codes.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace tlx::cli {

struct LogPlan {
    int intervalMs = 1000;
    std::optional<qint64> count;      // rounds over all stations
    std::optional<qint64> durationMs; // from the start
    QString output;                   // empty: standard output
};

// Rows by final status, for the summary at the end.
struct LogSummary {
    qint64 polls = 0;
    qint64 ok = 0;
    qint64 timeouts = 0;
    qint64 crcErrors = 0;
    qint64 exceptions = 0;
    qint64 badReplies = 0;
    qint64 disconnected = 0;
};

// Rounds over the stations at each tick of a timer; a round that outlasts the interval delays
// the next one rather than overlapping it. While the port is gone, each round writes a
// disconnected row for every station, and the port is tried again each second. SIGINT, SIGTERM
// and SIGHUP end it at once: the read in flight is abandoned and gives no row.
class Poller {
public:
    Poller(LineSession& session, CsvLog& log, const LogPlan& plan);

    // Polls until the count, the duration or a signal ends it. Success when a poll was ok;
    // when none was, the exit code of the last row's failure (Interrupted when there was no
    // row); OutputError when a row could not be written.
    int run();

    const LogSummary& summary() const { return summary_; }

private:
    void tick();
    void startRound();
    void pollStation();
    void onFinished(const modbus::Outcome& outcome);
    void writeRow(int station, const modbus::Outcome& outcome);
    void endRound();
    void writeDisconnected(qsizetype fromIndex);
    void enterDisconnected();
    void tryReopen();
    void reopened();
    void stop();
    void finish();

    LineSession& session_;
    CsvLog& log_;
    LogPlan plan_;
    QEventLoop loop_;
    QTimer pollTimer_;
    QTimer reopenTimer_;
    LogSummary summary_;
    QDateTime rowTime_;
    qsizetype index_ = 0;
    qint64 rounds_ = 0;
    bool inRound_ = false;
    bool tickMissed_ = false;
    bool disconnected_ = false;
    bool reopening_ = false;
    bool stopping_ = false;
    bool done_ = false;
    bool failed_ = false;
    int lastFailure_ = 0; // the exit code of the last row that was not ok
};

} // namespace tlx::cli
