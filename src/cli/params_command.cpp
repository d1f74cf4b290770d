// params: the four calibration parameters; params set NAME VALUE writes one and reads it back.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/decimal_argument.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/parameter_value.h"
#include "modbus/reply_match.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
#include "protocol/request_builder.h"
#include "protocol/write_rules.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>

namespace tlx::cli {
namespace {

struct ParameterName {
    const char* key;
    const char* label; // as the window labels it
};

constexpr std::array<ParameterName, protocol::ParameterCount> Parameters{{
    {"temperature-offset", "温度偏移"},
    {"humidity-offset", "湿度偏移"},
    {"light-offset", "光照偏移"},
    {"light-scaling", "光照缩放系数"},
}};

const QString Separator = QStringLiteral(".");

int rowOf(const QString& name) {
    for (int row = 0; row < protocol::ParameterCount; ++row)
        if (name == QLatin1String(Parameters[static_cast<size_t>(row)].key))
            return row;
    return -1;
}

QString refusalMessage(ParameterRefusal refusal, const QString& name, const QString& value,
                       int row) {
    switch (refusal) {
    case ParameterRefusal::ValueWrong:
        return Cli::tr("%1 is not a value %2 can hold: give a number %3.")
            .arg(value, name, heldRange(row));
    case ParameterRefusal::ValueAboveFive:
        return Cli::tr("%1 is too large for %2: the largest value is 5.").arg(value, name);
    case ParameterRefusal::StationWrong:
        return Cli::tr("The station address does not fit a byte.");
    case ParameterRefusal::None:
        break;
    }
    return {};
}

int readAll(LineSession& session, int station) {
    using namespace protocol;
    const modbus::Outcome outcome =
        session.exchange(protocol::registerRead(station, FirstParameter, ParameterCount));
    if (outcome.status != modbus::Status::Ok)
        return session.reportFailure(outcome, station);
    const QList<quint16> words = modbus::registerWords(outcome.reply);
    QJsonArray list;
    for (int row = 0; row < ParameterCount; ++row) {
        const ParameterName& name = Parameters[static_cast<size_t>(row)];
        const QString text = parameterText(row, words[row], Separator);
        if (session.options().json)
            list.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name.key)},
                                    {QStringLiteral("label"), QString::fromUtf8(name.label)},
                                    {QStringLiteral("value"), text.toDouble()},
                                    {QStringLiteral("word"), words[row]}});
        else
            printResult(QStringLiteral("%1 %2 (%3)")
                            .arg(QLatin1String(name.key), text, QString::fromUtf8(name.label)));
    }
    if (session.options().json)
        printJson({{QStringLiteral("station"), station}, {QStringLiteral("parameters"), list}});
    return Success;
}

int writeOne(LineSession& session, int station, int row, const ParameterWriteCheck& check,
             double value) {
    const QString name = QLatin1String(Parameters[static_cast<size_t>(row)].key);
    const QString wanted = parameterText(row, check.word, Separator);
    const QString readBack = QStringLiteral("tlx3097-cli params --port %1 --address %2")
                                 .arg(session.options().port)
                                 .arg(station);
    const modbus::Outcome written =
        session.exchange(protocol::parameterWrite(check.station, row, check.word));
    if (written.status != modbus::Status::Ok)
        return session.reportWriteFailure(written, station,
                                          QStringLiteral("%1 %2").arg(name, wanted), readBack);
    const modbus::Outcome read =
        session.exchange(protocol::registerRead(station, protocol::FirstParameter + row, 1));
    if (read.status != modbus::Status::Ok) {
        const int code = session.reportFailure(read, station);
        printMessage(Cli::tr("Station %1 acknowledged %2 = %3, but it was not read back. Check "
                             "with: %4")
                         .arg(station)
                         .arg(name, wanted, readBack));
        return code;
    }
    const quint16 held = modbus::registerWords(read.reply).value(0);
    const QString got = parameterText(row, held, Separator);
    // Compared as the value asked for: a word that reads as another value is no success.
    if (held != check.word || !readsBackAs(row, held, value)) {
        printMessage(Cli::tr("Station %1 acknowledged %2 = %3 but holds %4. Write it again; if "
                             "it stays, the sensor does not keep its calibration.")
                         .arg(station)
                         .arg(name, wanted, got));
        return VerificationFailed;
    }
    if (session.options().json)
        printJson({{QStringLiteral("station"), station},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("value"), got.toDouble()},
                   {QStringLiteral("word"), held}});
    else
        printResult(QStringLiteral("%1 %2").arg(name, got));
    return Success;
}

} // namespace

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
    const int row = rowOf(args[1]);
    if (row < 0) {
        printMessage(Cli::tr("Unknown parameter %1: use temperature-offset, humidity-offset, "
                             "light-offset or light-scaling.")
                         .arg(args[1]));
        return UsageError;
    }
    const auto value = decimalArgument(args[2]);
    if (!value) {
        printMessage(decimalProblem(args[2]));
        return UsageError;
    }
    const ParameterWriteCheck check = checkParameterWrite(args[2], row, QString::number(station));
    if (check.refusal != ParameterRefusal::None) {
        printMessage(refusalMessage(check.refusal, args[1], args[2], row));
        return UsageError;
    }
    // The window writes whatever word the value folds into; here it must read back as itself.
    if (!readsBackAs(row, check.word, *value)) {
        printMessage(
            Cli::tr("%1 cannot hold %2: its register would read back as %3. Give a "
                    "value %4.")
                .arg(args[1], args[2], parameterText(row, check.word, Separator), heldRange(row)));
        return UsageError;
    }
    LineSession session(context.line);
    return session.open() ? writeOne(session, station, row, check, *value) : PortError;
}

} // namespace tlx::cli
