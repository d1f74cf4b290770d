/*
 * Turns the reports of a round poller into log rows, running tallies and an exit code. run()
 * starts the poller and spins loop_, and the poller's signals come back as calls that write rows
 * or close a round. Rows pass through writeRow(), which counts them and notes the latest failure.
 * A reached count, a stop or a failed write leads to finish(), which sets done_; handlers test
 * that flag so that late signals add nothing.
 */
#include "cli/log_poller.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "platform/signal_watch.h"

#include <chrono>

namespace tlx::cli {
namespace {

sensor::PollPlan planOf(const LineSession& session, const LogPlan& plan) {
    sensor::PollPlan poll;
    poll.interval = std::chrono::milliseconds(plan.intervalMs);
    poll.stations = session.options().stations;
    return poll;
}

} // namespace

// Poller is no QObject, so loop_ serves as the context of the connections. rounds_ is declared
// after loop_ and is therefore destroyed first.
Poller::Poller(LineSession& session, CsvLog& log, const LogPlan& plan)
    : session_(session), log_(log), plan_(plan), rounds_(planOf(session, plan), [this] {
          // The link holds pointers into the session, which must outlive this object.
          return sensor::PollLink{&session_.line(), &session_.queue(), {}};
      }) {
    QObject::connect(&rounds_, &sensor::RoundPoller::polled, &loop_,
                     [this](const sensor::StationPoll& poll) {
                         writeRow(poll.station, poll.result, poll.reading, poll.asked);
                     });
    QObject::connect(&rounds_, &sensor::RoundPoller::roundEnded, &loop_, [this] { endRound(); });
    // A missed round counts like a polled one: with a count of 3, two polled rounds and one missed
    // end the log.
    QObject::connect(&rounds_, &sensor::RoundPoller::roundMissed, &loop_, [this] {
        // Nothing to send on a line that is gone; the round still has its rows.
        writeDisconnected(session_.options().stations);
        if (!done_)
            endRound();
    });
    QObject::connect(&rounds_, &sensor::RoundPoller::lost, &loop_,
                     [this](const QList<int>& unpolled) { lost(unpolled); });
    QObject::connect(&rounds_, &sensor::RoundPoller::opened, &loop_, [this] { reopened(); });
    QObject::connect(&rounds_, &sensor::RoundPoller::interrupted, &loop_, [this] { finish(); });
    platform::onStop(&loop_, [this] { stop(); });
}

int Poller::run() {
    // The duration ends through stop(), so a round under way is completed first.
    if (plan_.durationMs)
        QTimer::singleShot(std::chrono::milliseconds(*plan_.durationMs), &loop_,
                           [this] { stop(); });
    if (platform::stopRequested())
        finish();
    else
        rounds_.start();
    // Quitting a loop that is not yet running has no effect, so after an early finish() exec()
    // would wait with nothing left to end it.
    if (!done_)
        loop_.exec();
    if (failed_)
        return OutputError;
    // One ok row is enough: 1 ok and 99 timeouts still give Success.
    if (summary_.ok > 0)
        return Success;
    // With no ok row, a zero here means that no row was written at all.
    return lastFailure_ != 0 ? lastFailure_ : Interrupted;
}

void Poller::endRound() {
    if (done_)
        return;
    ++roundsDone_;
    if (stopping_ || (plan_.count && roundsDone_ >= *plan_.count))
        finish();
}

void Poller::writeDisconnected(const QList<int>& stations) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A failed write sets done_ and ends the batch. The rows share one time, since no station was
    // asked.
    for (qsizetype i = 0; i < stations.size() && !done_; ++i)
        writeRow(stations[i], sensor::PollResult::Disconnected, std::nullopt, now);
}

void Poller::writeRow(int station, sensor::PollResult result,
                      const std::optional<sensor::Reading>& readings, const QDateTime& time) {
    if (done_)
        return;
    if (!log_.write(
            {time, station, readings, QString::fromLatin1(sensor::pollResultName(result))})) {
        printMessage(log_.failure() + QLatin1Char(' ') +
                     Cli::tr("The log ends at its last whole row; free some space or give "
                             "another file."));
        failed_ = true;
        finish();
        return;
    }
    // Only rows that reached the file count.
    ++summary_.polls;
    // Three kinds of bad reply have separate tallies but share one exit code. An ok row leaves
    // lastFailure_ as it was.
    switch (result) {
    case sensor::PollResult::Ok:
        ++summary_.ok;
        return;
    case sensor::PollResult::Timeout:
        ++summary_.timeouts;
        lastFailure_ = NoAnswer;
        return;
    case sensor::PollResult::Crc:
        ++summary_.crcErrors;
        lastFailure_ = BadReply;
        return;
    case sensor::PollResult::Exception:
        ++summary_.exceptions;
        lastFailure_ = BadReply;
        return;
    case sensor::PollResult::BadReply:
        ++summary_.badReplies;
        lastFailure_ = BadReply;
        return;
    case sensor::PollResult::Disconnected:
        ++summary_.disconnected;
        lastFailure_ = PortError;
        return;
    }
}

void Poller::lost(const QList<int>& unpolled) {
    // The rest of the round is on the same dead line.
    writeDisconnected(unpolled);
    // The flag keeps the message to one per outage, while the rows above are written each time.
    if (done_ || disconnected_)
        return;
    disconnected_ = true;
    if (session_.options().networked())
        printMessage(Cli::tr("The connection to %1 dropped; trying to connect again every second, "
                             "each attempt up to %2 s.")
                         .arg(session_.options().port)
                         .arg(line::ConnectTimeout.count()));
    else
        printMessage(Cli::tr("The port %1 went away; trying to open it again every second.")
                         .arg(session_.options().port));
}

void Poller::reopened() {
    // An opening that follows no reported loss is passed over silently.
    if (!disconnected_ || done_)
        return;
    disconnected_ = false;
    if (session_.options().networked())
        printMessage(Cli::tr("The connection to %1 is made again; polling goes on.")
                         .arg(session_.options().port));
    else
        printMessage(Cli::tr("The port %1 is back; polling goes on.").arg(session_.options().port));
}

void Poller::stop() {
    stopping_ = true;
    // Inside a round, endRound() sees stopping_ and finishes; between rounds there is nothing to
    // wait for.
    if (!rounds_.inRound())
        finish();
}

void Poller::finish() {
    // Set before the halt, so that a signal raised while halting writes no row.
    done_ = true;
    rounds_.halt();
    loop_.quit();
}

} // namespace tlx::cli
