// log: readings polled at an interval, one CSV row per station and poll.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/csv_log.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/log_poller.h"

#include <QRegularExpression>

#include <optional>

namespace tlx::cli {
namespace {

constexpr int ShortestIntervalMs = 50;
constexpr int LongestIntervalMs = 60000;
// A single-shot timer counts milliseconds in an int: at most 24.8 days.
constexpr qint64 LongestDurationS = 24LL * 24 * 3600;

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
    const LogSummary& s = poller.summary();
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
