#include "cli/log_poller.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "modbus/reply_match.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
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
                     [this] { onPortLost(); });
    QObject::connect(&signals_, &SignalWatch::stopRequested, &loop_, [this] { stop(); });
}

int Poller::run() {
    if (plan_.durationMs)
        QTimer::singleShot(std::chrono::milliseconds(*plan_.durationMs), &loop_,
                           [this] { stop(); });
    pollTimer_.start();
    startRound();
    if (!done_)
        loop_.exec();
    return failed_ ? UsageError : Success;
}

void Poller::tick() {
    if (inRound_)
        tickMissed_ = true;
    else
        startRound();
}

void Poller::startRound() {
    if (stopping_ || disconnected_)
        return;
    if (plan_.count && rounds_ >= *plan_.count) {
        finish();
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
    writeRow(session_.options().stations[index_], outcome);
    if (done_)
        return;
    if (outcome.status == modbus::Status::PortLost) {
        enterDisconnected();
        return;
    }
    if (++index_ < session_.options().stations.size()) {
        pollStation();
        return;
    }
    inRound_ = false;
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

void Poller::writeRow(int station, const modbus::Outcome& outcome) {
    LogRow row{rowTime_, station, {}, {}, statusText(outcome.status)};
    ++summary_.polls;
    switch (outcome.status) {
    case modbus::Status::Ok: {
        ++summary_.ok;
        const QList<quint16> words = modbus::registerWords(outcome.reply);
        row.temperature = registerText(protocol::Temperature, words[0], QStringLiteral("."));
        row.humidity = registerText(protocol::Humidity, words[1], QStringLiteral("."));
        break;
    }
    case modbus::Status::NoAnswer:
        ++summary_.timeouts;
        break;
    case modbus::Status::BadCrc:
        ++summary_.crcErrors;
        break;
    case modbus::Status::Exception:
        ++summary_.exceptions;
        break;
    case modbus::Status::BadReply:
        ++summary_.badReplies;
        break;
    case modbus::Status::PortLost:
        ++summary_.disconnected;
        break;
    }
    if (!log_.write(row)) {
        printMessage(Cli::tr("Cannot write the log: %1. Check the disk and the file.")
                         .arg(log_.errorString()));
        failed_ = true;
        finish();
    }
}

void Poller::onPortLost() {
    if (disconnected_ || done_)
        return;
    if (inRound_)
        return; // the running transaction reports it with its row
    rowTime_ = QDateTime::currentDateTimeUtc();
    writeRow(session_.options().stations[0], {modbus::Status::PortLost, {}, 0, 0});
    if (!done_)
        enterDisconnected();
}

void Poller::enterDisconnected() {
    inRound_ = false;
    tickMissed_ = false;
    if (done_)
        return;
    if (stopping_) {
        finish();
        return;
    }
    disconnected_ = true;
    pollTimer_.stop();
    reopenTimer_.start();
    if (session_.options().networked())
        printMessage(Cli::tr("The connection to %1 dropped; trying to connect again every second.")
                         .arg(session_.options().port));
    else
        printMessage(Cli::tr("The port %1 went away; trying to open it again every second.")
                         .arg(session_.options().port));
}

void Poller::tryReopen() {
    if (session_.reopen() != line::LineFailure::None)
        return;
    reopenTimer_.stop();
    disconnected_ = false;
    printMessage(Cli::tr("The port %1 is back; polling goes on.").arg(session_.options().port));
    pollTimer_.start();
    startRound();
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
