#include "cli/log_poller.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "modbus/reply_match.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

#include <chrono>

namespace tlx::cli {
namespace {

constexpr int ReopenEveryMs = 1000;

QString statusText(modbus::Status status) {
    switch (status) {
    case modbus::Status::Ok:
        return QStringLiteral("ok");
    case modbus::Status::NoAnswer:
        return QStringLiteral("timeout");
    case modbus::Status::BadCrc:
        return QStringLiteral("crc");
    case modbus::Status::Exception:
        return QStringLiteral("exception");
    case modbus::Status::BadReply:
        return QStringLiteral("badreply");
    case modbus::Status::PortLost:
    case modbus::Status::Interrupted:
        return QStringLiteral("disconnected");
    }
    return {};
}

} // namespace

Poller::Poller(LineSession& session, CsvLog& log, const LogPlan& plan)
    : session_(session), log_(log), plan_(plan) {
    pollTimer_.setTimerType(Qt::PreciseTimer);
    pollTimer_.setInterval(plan.intervalMs);
    reopenTimer_.setInterval(ReopenEveryMs);
    QObject::connect(&pollTimer_, &QTimer::timeout, &loop_, [this] { tick(); });
    QObject::connect(&reopenTimer_, &QTimer::timeout, &loop_, [this] { tryReopen(); });
    QObject::connect(&session_.master(), &modbus::RtuMaster::finished, &loop_,
                     [this](const modbus::Outcome& outcome) { onFinished(outcome); });
    QObject::connect(&session_.master(), &modbus::RtuMaster::portLost, &loop_,
                     [this] { enterDisconnected(); });
    QObject::connect(&session_.line(), &line::Line::opened, &loop_, [this] {
        reopening_ = false;
        reopened();
    });
    QObject::connect(&session_.line(), &line::Line::openFailed, &loop_,
                     [this] { reopening_ = false; });
    platform::onStop(&loop_, [this] { stop(); });
}

int Poller::run() {
    if (plan_.durationMs)
        QTimer::singleShot(std::chrono::milliseconds(*plan_.durationMs), &loop_,
                           [this] { stop(); });
    if (platform::stopRequested())
        finish();
    else {
        pollTimer_.start();
        startRound();
    }
    if (!done_)
        loop_.exec();
    if (failed_)
        return OutputError;
    if (summary_.ok > 0)
        return Success;
    return lastFailure_ != 0 ? lastFailure_ : Interrupted;
}

void Poller::tick() {
    if (inRound_)
        tickMissed_ = true;
    else
        startRound();
}

void Poller::startRound() {
    if (stopping_ || done_)
        return;
    if (plan_.count && rounds_ >= *plan_.count) {
        finish();
        return;
    }
    if (disconnected_) {
        // Nothing to send on a line that is gone; the round still has its rows.
        rowTime_ = QDateTime::currentDateTimeUtc();
        writeDisconnected(0);
        if (!done_)
            endRound();
        return;
    }
    inRound_ = true;
    index_ = 0;
    pollStation();
}

void Poller::pollStation() {
    rowTime_ = QDateTime::currentDateTimeUtc();
    const int station = session_.options().stations[index_];
    if (!session_.master().submit(
            protocol::registerRead(station, protocol::Temperature, protocol::ReadingCount)))
        onFinished({modbus::Status::PortLost, {}, 0, 0});
}

void Poller::onFinished(const modbus::Outcome& outcome) {
    if (!inRound_)
        return;
    if (outcome.status == modbus::Status::Interrupted) {
        inRound_ = false;
        finish();
        return;
    }
    writeRow(session_.options().stations[index_], outcome);
    if (done_)
        return;
    if (outcome.status == modbus::Status::PortLost) {
        // The rest of the round is on the same dead line.
        writeDisconnected(index_ + 1);
        inRound_ = false;
        if (done_)
            return;
        enterDisconnected();
        endRound();
        return;
    }
    if (++index_ < session_.options().stations.size()) {
        pollStation();
        return;
    }
    inRound_ = false;
    endRound();
}

void Poller::endRound() {
    ++rounds_;
    if (stopping_ || (plan_.count && rounds_ >= *plan_.count)) {
        finish();
        return;
    }
    if (tickMissed_) {
        tickMissed_ = false;
        startRound();
    }
}

void Poller::writeDisconnected(qsizetype fromIndex) {
    const QList<int>& stations = session_.options().stations;
    for (qsizetype i = fromIndex; i < stations.size() && !done_; ++i)
        writeRow(stations[i], {modbus::Status::PortLost, {}, 0, 0});
}

void Poller::writeRow(int station, const modbus::Outcome& outcome) {
    LogRow row{rowTime_, station, std::nullopt, statusText(outcome.status)};
    if (outcome.status == modbus::Status::Ok)
        row.readings = sensor::readingsFrom(modbus::registerWords(outcome.reply));
    if (!log_.write(row)) {
        printMessage(log_.failure() + QLatin1Char(' ') +
                     Cli::tr("The log ends at its last whole row; free some space or give "
                             "another file."));
        failed_ = true;
        finish();
        return;
    }
    // Only rows that reached the file count.
    ++summary_.polls;
    switch (outcome.status) {
    case modbus::Status::Ok:
        ++summary_.ok;
        return;
    case modbus::Status::NoAnswer:
        ++summary_.timeouts;
        lastFailure_ = NoAnswer;
        return;
    case modbus::Status::BadCrc:
        ++summary_.crcErrors;
        lastFailure_ = BadReply;
        return;
    case modbus::Status::Exception:
        ++summary_.exceptions;
        lastFailure_ = BadReply;
        return;
    case modbus::Status::BadReply:
        ++summary_.badReplies;
        lastFailure_ = BadReply;
        return;
    case modbus::Status::PortLost:
    case modbus::Status::Interrupted:
        ++summary_.disconnected;
        lastFailure_ = PortError;
        return;
    }
}

void Poller::enterDisconnected() {
    if (disconnected_ || done_)
        return;
    disconnected_ = true;
    reopenTimer_.start();
    if (session_.options().networked())
        printMessage(Cli::tr("The connection to %1 dropped; trying to connect again every second, "
                             "each attempt up to %2 s.")
                         .arg(session_.options().port)
                         .arg(line::ConnectTimeout.count()));
    else
        printMessage(Cli::tr("The port %1 went away; trying to open it again every second.")
                         .arg(session_.options().port));
}

void Poller::tryReopen() {
    // A connection still being made is waited for: a gateway that takes no new connection
    // holds each attempt for the connect time-out.
    if (reopening_)
        return;
    line::Line& line = session_.line();
    line.close();
    if (!line.open())
        return;
    if (line.isOpen())
        reopened();
    else
        reopening_ = true; // opened() or openFailed() follows
}

void Poller::reopened() {
    if (!disconnected_ || done_)
        return;
    reopenTimer_.stop();
    disconnected_ = false;
    if (session_.options().networked())
        printMessage(Cli::tr("The connection to %1 is made again; polling goes on.")
                         .arg(session_.options().port));
    else
        printMessage(Cli::tr("The port %1 is back; polling goes on.").arg(session_.options().port));
}

void Poller::stop() {
    stopping_ = true;
    if (!inRound_)
        finish();
}

void Poller::finish() {
    done_ = true;
    pollTimer_.stop();
    reopenTimer_.stop();
    loop_.quit();
}

} // namespace tlx::cli
