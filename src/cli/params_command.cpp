// params: the four calibration parameters; params set NAME VALUE writes one and reads it back.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/decimal_argument.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/parameter_value.h"
#include "protocol/protocol.h"
#include "protocol/write_rules.h"
#include "sensor/operations.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>

namespace tlx::cli {
namespace {

// The key is what the user types and what the JSON output calls the parameter; the label is UTF-8
// text, shown beside it when the parameters are listed.
struct ParameterName {
    const char* key;
    const char* label; // as the window labels it
};

// An entry's index is the row number handed to the protocol and sensor functions, so the order
// must match their rows. Swapping two entries would write a value to the wrong parameter.
constexpr std::array<ParameterName, protocol::ParameterCount> Parameters{{
    {"temperature-offset", "温度偏移"},
    {"humidity-offset", "湿度偏移"},
    {"light-offset", "光照偏移"},
    {"light-scaling", "光照缩放系数"},
}};

// Compares the whole name, case included; -1 stands for an unknown name and must be caught before
// the row is used as an index.
int rowOf(const QString& name) {
    for (int row = 0; row < protocol::ParameterCount; ++row)
        if (name == QLatin1String(Parameters[static_cast<size_t>(row)].key))
            return row;
    return -1;
}

// The wording for a refused write, with the name and value as the user typed them. None yields an
// empty string; runParams asks only after a refusal.
QString refusalMessage(protocol::ParameterRefusal refusal, const QString& name,
                       const QString& value, int row) {
    switch (refusal) {
    case protocol::ParameterRefusal::ValueWrong:
        return Cli::tr("%1 is not a value %2 can hold: give a number %3.")
            .arg(value, name, heldRange(row));
    case protocol::ParameterRefusal::ValueAboveFive:
        return Cli::tr("%1 is too large for %2: the largest value is 5.").arg(value, name);
    case protocol::ParameterRefusal::StationWrong:
        return Cli::tr("The station address does not fit a byte.");
    case protocol::ParameterRefusal::None:
        break;
    }
    return {};
}

// One read fetches all the parameters before anything is printed, so a failed read gives no
// partial list. Text goes out line by line, while JSON entries are gathered into one object that
// also carries the station.
int readAll(LineSession& session, int station) {
    const auto read = sensor::readParameters(session.transact(), station);
    if (!read.ok())
        return session.reportFailure(read.outcome, station);
    QJsonArray list;
    for (int row = 0; row < protocol::ParameterCount; ++row) {
        const auto i = static_cast<size_t>(row);
        const ParameterName& name = Parameters[i];
        if (session.options().json)
            list.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name.key)},
                                    {QStringLiteral("label"), QString::fromUtf8(name.label)},
                                    {QStringLiteral("value"), read.value.values[i]},
                                    {QStringLiteral("word"), read.value.words[i]}});
        else
            printResult(QStringLiteral("%1 %2 (%3)")
                            .arg(QLatin1String(name.key),
                                 parameterValueText(row, read.value.words[i]),
                                 QString::fromUtf8(name.label)));
    }
    if (session.options().json)
        printJson({{QStringLiteral("station"), station}, {QStringLiteral("parameters"), list}});
    return Success;
}

// Writes the parameter, reads it back and turns the result into messages and an exit code. Only
// Verified leads to Success; the three other results return from inside the switch. The caller has
// already checked the row, the word and the value.
int writeOne(LineSession& session, int station, int row, const protocol::ParameterWriteCheck& check,
             double value) {
    using Result = sensor::ParameterWrite::Result;
    const QString name = QLatin1String(Parameters[static_cast<size_t>(row)].key);
    // Formatted from the word to be sent rather than from the typed text, so it compares directly
    // with the text of the word read back.
    const QString wanted = parameterValueText(row, check.word);
    // A ready command line for the user to look up the parameter when the write's effect is in
    // doubt.
    const QString readBack = QStringLiteral("tlx3097-cli params --port %1 --address %2")
                                 .arg(session.options().port)
                                 .arg(station);
    const sensor::ParameterWrite write =
        sensor::writeParameterVerified(session.transact(), check.station, row, check.word, value);
    // Used only for HoldsOther and Verified, the results where a word was read back.
    const QString got = parameterValueText(row, write.held);
    switch (write.result) {
    case Result::NotWritten:
        return session.reportWriteFailure(write.written, station,
                                          QStringLiteral("%1 %2").arg(name, wanted), readBack);
    // The write was acknowledged and only the read after it failed, so the exit code is that of
    // the failed read. The second message tells the user that the new value may already be in
    // place and how to check it.
    case Result::NotReadBack: {
        const int code = session.reportFailure(write.readBack, station);
        printMessage(Cli::tr("Station %1 acknowledged %2 = %3, but it was not read back. Check "
                             "with: %4")
                         .arg(station)
                         .arg(name, wanted, readBack));
        return code;
    }
    case Result::HoldsOther:
        return LineSession::reportHoldsOther(station, name, wanted, got);
    case Result::Verified:
        break;
    }
    // Reports the word the sensor holds, not the argument as typed.
    if (session.options().json)
        printJson({{QStringLiteral("station"), station},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("value"), sensor::parameterValue(row, write.held)},
                   {QStringLiteral("word"), write.held}});
    else
        printResult(QStringLiteral("%1 %2").arg(name, got));
    return Success;
}

} // namespace

// Without arguments it lists the parameters; with "set NAME VALUE" it writes one. All arguments
// are checked before the session opens, so a usage error sends nothing. The line options must hold
// at least one station, and only the first is used.
int runParams(const CommandContext& context) {
    const QStringList& args = context.arguments;
    const int station = context.line.stations.first();
    if (args.isEmpty()) {
        LineSession session(context.line);
        return session.open() ? readAll(session, station) : PortError;
    }
    if (args.size() != 3 || args.first() != QLatin1String("set")) {
        printMessage(Cli::tr("Use: params, or params set NAME VALUE."));
        return UsageError;
    }
    // The name is settled first because the later checks and their messages depend on the row.
    const int row = rowOf(args[1]);
    if (row < 0) {
        printMessage(Cli::tr("Unknown parameter %1: use temperature-offset, humidity-offset, "
                             "light-offset or light-scaling.")
                         .arg(args[1]));
        return UsageError;
    }
    // The number is kept besides the text: the check below works on the text, while the read-back
    // comparisons need the value.
    const auto value = decimalArgument(args[2]);
    if (!value) {
        printMessage(decimalProblem(args[2]));
        return UsageError;
    }
    const protocol::ParameterWriteCheck check =
        protocol::checkParameterWrite(args[2], row, QString::number(station));
    if (check.refusal != protocol::ParameterRefusal::None) {
        printMessage(refusalMessage(check.refusal, args[1], args[2], row));
        return UsageError;
    }
    // The window writes whatever word the value folds into; here it must read back as itself.
    if (!sensor::readsBackAs(row, check.word, *value)) {
        // Shows what the register would return, so the user sees why the value was turned down
        // although a word exists for it.
        printMessage(
            Cli::tr("%1 cannot hold %2: its register would read back as %3. Give a "
                    "value %4.")
                .arg(args[1], args[2], parameterValueText(row, check.word), heldRange(row)));
        return UsageError;
    }
    LineSession session(context.line);
    return session.open() ? writeOne(session, station, row, check, *value) : PortError;
}

} // namespace tlx::cli
