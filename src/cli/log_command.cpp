// log: readings polled at an interval, one CSV row per station and poll.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/csv_log.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/log_poller.h"
#include "platform/signal_watch.h"
#include "sensor/read_interval.h"

#include <QRegularExpression>

#include <optional>

namespace tlx::cli {
namespace {

// A single-shot timer counts milliseconds in an int: at most 24.8 days.
constexpr qint64 LongestDurationS = 24LL * 24 * 3600;

// The count with its noun: the singular's text for 1, the plural's (with %1) for the rest.
QString counted(qint64 n, const QString& one, const QString& many) {
    // Zero takes the plural text, as in "0 polls".
    return n == 1 ? one : many.arg(n);
}

// "90", "90s", "15m", "2h": seconds unless a unit follows.
std::optional<qint64> durationMs(const QString& text) {
    // At most seven digits keep the arithmetic far from overflow: 9999999 hours are 35,999,996,400
    // seconds, which a qint64 holds easily. Signs, fractions and spaces do not match.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,7})([smh]?)$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // No letter and "s" both end in the last branch. "15m" gives 15 * 60 = 900 seconds, returned
    // as 900000 ms.
    const qint64 unit = match.captured(2) == QLatin1String("h")   ? 3600
                        : match.captured(2) == QLatin1String("m") ? 60
                                                                  : 1;
    const qint64 seconds = match.captured(1).toLongLong() * unit;
    // The limit is checked in seconds, before the conversion. "576h" is exactly 24 days, or
    // 2,073,600,000 ms, and still fits a 32-bit int; "577h" is refused, and so is "0".
    if (seconds < 1 || seconds > LongestDurationS)
        return std::nullopt;
    return seconds * 1000;
}

// Stops at the first option that does not hold and returns its refusal without a plan. Options the
// user left out keep the defaults of LogPlan.
Checked<LogPlan> readPlan(const QCommandLineParser& parser) {
    LogPlan plan;
    if (parser.isSet(QStringLiteral("interval"))) {
        const auto ms = wholeNumber(parser.value(QStringLiteral("interval")),
                                    sensor::ShortestReadIntervalMs, sensor::LongestReadIntervalMs);
        if (!ms)
            return {std::nullopt, Cli::tr("--interval must be a whole number of ms from %1 to %2.")
                                      .arg(sensor::ShortestReadIntervalMs)
                                      .arg(sensor::LongestReadIntervalMs)};
        plan.intervalMs = *ms;
    }
    if (parser.isSet(QStringLiteral("count"))) {
        const auto count = wholeNumber(parser.value(QStringLiteral("count")), 1, 999999999);
        if (!count)
            return {std::nullopt, Cli::tr("--count must be a whole number of polls, 1 or more.")};
        plan.count = *count;
    }
    if (parser.isSet(QStringLiteral("duration"))) {
        const auto ms = durationMs(parser.value(QStringLiteral("duration")));
        if (!ms)
            return {std::nullopt,
                    Cli::tr("--duration must be a time such as 90, 90s, 15m or 2h (up to "
                            "24 days).")};
        plan.durationMs = *ms;
    }
    // Taken as it is: without the option the text is empty, and a file that cannot be written
    // shows up only when runLog() opens the log.
    plan.output = parser.value(QStringLiteral("output"));
    return {plan, {}};
}

} // namespace

void addLogOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("interval"),
         Cli::tr("Time between polls in ms, %1 to %2 (default 1000).")
             .arg(sensor::ShortestReadIntervalMs)
             .arg(sensor::LongestReadIntervalMs),
         QStringLiteral("MS")},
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

// The order keeps mistakes cheap: the options are checked before the port is opened, and the log
// before the first poll. Each failure on the way returns its own exit code, and no summary is
// printed for it.
int runLog(const CommandContext& context) {
    if (context.line.json) {
        printMessage(Cli::tr("log writes CSV; --json is for every other command."));
        return UsageError;
    }
    const Checked<LogPlan> checked = readPlan(context.parser);
    if (!checked.value) {
        printMessage(checked.refusal);
        return UsageError;
    }
    const LogPlan& plan = *checked.value;
    LineSession session(context.line);
    if (!session.open())
        return PortError;
    // Nothing is sent before the file has shown that it can take the rows.
    CsvLog log;
    if (!log.open(plan.output)) {
        printMessage(log.failure());
        return OutputError;
    }
    // The poller works on the session and the log opened above, so both are declared before it and
    // outlive it.
    Poller poller(session, log, plan);
    const int code = poller.run();
    // Tells a stop from outside apart from a planned end: a run that ends by --count or --duration
    // prints no such line.
    if (platform::stopRequested())
        printMessage(
            Cli::tr("Stopped by %1.").arg(platform::SignalWatch::instance()->signalName()));
    // The summary counts rows and not rounds: --count 5 with two stations gives "10 polls" when
    // every row was written.
    const LogSummary& s = poller.summary();
    printMessage(Cli::tr("%1: %2 ok, %3, %4, %5, %6, %7 disconnected.")
                     .arg(counted(s.polls, Cli::tr("1 poll"), Cli::tr("%1 polls")))
                     .arg(s.ok)
                     .arg(counted(s.timeouts, Cli::tr("1 time-out"), Cli::tr("%1 time-outs")),
                          counted(s.crcErrors, Cli::tr("1 CRC error"), Cli::tr("%1 CRC errors")),
                          counted(s.exceptions, Cli::tr("1 exception"), Cli::tr("%1 exceptions")),
                          counted(s.badReplies, Cli::tr("1 bad reply"), Cli::tr("%1 bad replies")))
                     .arg(s.disconnected));
    // The code was settled by run(); the summary is printed even when the run ended on a failed
    // write.
    return code;
}

} // namespace tlx::cli
