#pragma once

#include "cli/csv_log.h"
#include "cli/line_session.h"
#include "sensor/round_poller.h"

#include <QEventLoop>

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

// The log's rows from the one round poller (sensor/round_poller.h): a row per station and round;
// while the port is gone each round writes a disconnected row for every station. SIGINT, SIGTERM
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
    void writeRow(int station, sensor::PollResult result,
                  const std::optional<sensor::Reading>& readings, const QDateTime& time);
    void writeDisconnected(const QList<int>& stations);
    void endRound();
    void lost(const QList<int>& unpolled);
    void reopened();
    void stop();
    void finish();

    LineSession& session_;
    CsvLog& log_;
    LogPlan plan_;
    QEventLoop loop_;
    sensor::RoundPoller rounds_;
    LogSummary summary_;
    qint64 roundsDone_ = 0;
    bool disconnected_ = false;
    bool stopping_ = false;
    bool done_ = false;
    bool failed_ = false;
    int lastFailure_ = 0; // the exit code of the last row that was not ok
};

} // namespace tlx::cli
