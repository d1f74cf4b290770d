// log: readings polled at an interval, one CSV row per station and poll.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/csv_log.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/sensor_requests.h"
#include "cli/signal_watch.h"
#include "exchange/protocol.h"
#include "exchange/register_map.h"
#include "modbus/reply_match.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <optional>

namespace tlx::cli {
namespace {

constexpr int ShortestIntervalMs = 50;
constexpr int LongestIntervalMs = 60000;
constexpr int DefaultIntervalMs = 1000;
constexpr int ReopenEveryMs = 1000;
// A single-shot timer counts milliseconds in an int: at most 24.8 days.
constexpr qint64 LongestDurationS = 24LL * 24 * 3600;

struct LogPlan {
    int intervalMs = DefaultIntervalMs;
    std::optional<qint64> count;      // rounds over all stations
    std::optional<qint64> durationMs; // from the start
    QString output;                   // empty: standard output
};

struct Summary {
    qint64 polls = 0;
    qint64 ok = 0;
    qint64 timeouts = 0;
    qint64 crcErrors = 0;
    qint64 exceptions = 0;
    qint64 badReplies = 0;
    qint64 disconnected = 0;
};

// "90", "90s", "15m", "2h": seconds unless a unit follows.
std::optional<qint64> durationMs(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,7})([smh]?)$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 unit = match.captured(2) == QLatin1String("h")   ? 3600
                        : match.captured(2) == QLatin1String("m") ? 60
                                                                  : 1;
    const qint64 seconds = match.captured(1).toLongLong() * unit;
    if (seconds < 1 || seconds > LongestDurationS)
        return std::nullopt;
    return seconds * 1000;
}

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

// Rounds over the stations at each tick of a timer; a round that outlasts the interval delays
// the next one rather than overlapping it. When the port goes away: one disconnected row, then
// a reopen attempt each second until it is back.
class Poller {
public:
    Poller(LineSession& session, CsvLog& log, const LogPlan& plan)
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

    int run() {
        if (plan_.durationMs)
            QTimer::singleShot(std::chrono::milliseconds(*plan_.durationMs), &loop_,
                               [this] { stop(); });
        pollTimer_.start();
        startRound();
        if (!done_)
            loop_.exec();
        return failed_ ? UsageError : Success;
    }

    const Summary& summary() const { return summary_; }

private:
    void tick() {
        if (inRound_)
            tickMissed_ = true;
        else
            startRound();
    }

    void startRound() {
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

    void pollStation() {
        rowTime_ = QDateTime::currentDateTimeUtc();
        const int station = session_.options().stations[index_];
        if (!session_.master().submit(
                registerRead(station, protocol::Temperature, protocol::ReadingCount)))
            onFinished({modbus::Status::PortLost, {}, 0, 0});
    }

    void onFinished(const modbus::Outcome& outcome) {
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

    void writeRow(int station, const modbus::Outcome& outcome) {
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

    void onPortLost() {
        if (disconnected_ || done_)
            return;
        if (inRound_)
            return; // the running transaction reports it with its row
        rowTime_ = QDateTime::currentDateTimeUtc();
        writeRow(session_.options().stations[0], {modbus::Status::PortLost, {}, 0, 0});
        if (!done_)
            enterDisconnected();
    }

    void enterDisconnected() {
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
        printMessage(Cli::tr("The port %1 went away; trying to open it again every second.")
                         .arg(session_.options().port));
    }

    void tryReopen() {
        if (session_.reopen() != modbus::OpenFailure::None)
            return;
        reopenTimer_.stop();
        disconnected_ = false;
        printMessage(Cli::tr("The port %1 is back; polling goes on.").arg(session_.options().port));
        pollTimer_.start();
        startRound();
    }

    void stop() {
        stopping_ = true;
        if (!inRound_)
            finish();
    }

    void finish() {
        done_ = true;
        pollTimer_.stop();
        reopenTimer_.stop();
        loop_.quit();
    }

    LineSession& session_;
    CsvLog& log_;
    LogPlan plan_;
    QEventLoop loop_;
    QTimer pollTimer_;
    QTimer reopenTimer_;
    SignalWatch signals_;
    Summary summary_;
    QDateTime rowTime_;
    qsizetype index_ = 0;
    qint64 rounds_ = 0;
    bool inRound_ = false;
    bool tickMissed_ = false;
    bool disconnected_ = false;
    bool stopping_ = false;
    bool done_ = false;
    bool failed_ = false;
};

std::optional<LogPlan> readPlan(const QCommandLineParser& parser) {
    LogPlan plan;
    if (parser.isSet(QStringLiteral("interval"))) {
        const auto ms = wholeNumber(parser.value(QStringLiteral("interval")), ShortestIntervalMs,
                                    LongestIntervalMs);
        if (!ms) {
            printMessage(Cli::tr("--interval must be a whole number of ms from %1 to %2.")
                             .arg(ShortestIntervalMs)
                             .arg(LongestIntervalMs));
            return std::nullopt;
        }
        plan.intervalMs = *ms;
    }
    if (parser.isSet(QStringLiteral("count"))) {
        const auto count = wholeNumber(parser.value(QStringLiteral("count")), 1, 999999999);
        if (!count) {
            printMessage(Cli::tr("--count must be a whole number of polls, 1 or more."));
            return std::nullopt;
        }
        plan.count = *count;
    }
    if (parser.isSet(QStringLiteral("duration"))) {
        const auto ms = durationMs(parser.value(QStringLiteral("duration")));
        if (!ms) {
            printMessage(Cli::tr("--duration must be a time such as 90, 90s, 15m or 2h (up to "
                                 "24 days)."));
            return std::nullopt;
        }
        plan.durationMs = *ms;
    }
    plan.output = parser.value(QStringLiteral("output"));
    return plan;
}

} // namespace

void addLogOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("interval"),
         Cli::tr("Time between polls in ms, 50 to 60000 (default 1000)."), QStringLiteral("MS")},
        {QStringLiteral("count"), Cli::tr("Stop after N polls of every station."),
         QStringLiteral("N")},
        {QStringLiteral("duration"), Cli::tr("Stop after this time: 90, 90s, 15m or 2h."),
         QStringLiteral("TIME")},
        {QStringLiteral("output"),
         Cli::tr("Append the rows to FILE (the header only when it is new or empty) instead of "
                 "printing them."),
         QStringLiteral("FILE")},
    });
}

int runLog(const CommandContext& context) {
    if (!context.arguments.isEmpty()) {
        printMessage(Cli::tr("log takes no arguments: %1").arg(context.arguments.first()));
        return UsageError;
    }
    if (context.line.json) {
        printMessage(Cli::tr("log writes CSV; --json is for ports, read, params and address."));
        return UsageError;
    }
    const auto plan = readPlan(context.parser);
    if (!plan)
        return UsageError;
    LineSession session(context.line);
    if (!session.open())
        return PortError;
    CsvLog log;
    if (!log.open(plan->output)) {
        printMessage(
            Cli::tr("Cannot open %1 for appending: %2.").arg(plan->output, log.errorString()));
        return UsageError;
    }
    Poller poller(session, log, *plan);
    const int code = poller.run();
    const Summary& s = poller.summary();
    printMessage(Cli::tr("%1 polls: %2 ok, %3 time-outs, %4 CRC errors, %5 exceptions, %6 bad "
                         "replies, %7 disconnected.")
                     .arg(s.polls)
                     .arg(s.ok)
                     .arg(s.timeouts)
                     .arg(s.crcErrors)
                     .arg(s.exceptions)
                     .arg(s.badReplies)
                     .arg(s.disconnected));
    return code;
}

} // namespace tlx::cli
