// calibrate: offsets that bring the readings to a reference instrument's.
#include "cli/calibration.h"
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/no_arguments.h"

#include <QJsonObject>

namespace tlx::cli {
namespace {

QJsonObject quantity(double reference, const QString& before, const QString& after,
                     const QString& offsetBefore, const QString& offsetAfter) {
    return {{QStringLiteral("reference"), reference},
            {QStringLiteral("before"), before.toDouble()},
            {QStringLiteral("after"), after.toDouble()},
            {QStringLiteral("offsetBefore"), offsetBefore.toDouble()},
            {QStringLiteral("offsetAfter"), offsetAfter.toDouble()}};
}

} // namespace

int runCalibrate(const CommandContext& context) {
    if (!takesNoArguments(context, QStringLiteral("calibrate")))
        return UsageError;
    QString error;
    const auto plan = readCalibrationPlan(context.parser, error);
    if (!plan) {
        printMessage(error);
        return UsageError;
    }
    if (!plan->wanted()) {
        printMessage(Cli::tr("Give a reference: --temperature REF, --humidity REF or both."));
        return UsageError;
    }
    LineSession session(context.line);
    if (!session.open())
        return PortError;
    const int station = context.line.stations.first();
    const CalibrationResult result = calibrate(session, station, *plan);
    if (result.exitCode != Success || !context.line.json)
        return result.exitCode;
    QJsonObject json{{QStringLiteral("station"), station}};
    if (plan->temperature)
        json.insert(QStringLiteral("temperature"),
                    quantity(*plan->temperature, result.before.temperature,
                             result.after.temperature, result.offsetsBefore.temperature,
                             result.offsetsAfter.temperature));
    if (plan->humidity)
        json.insert(QStringLiteral("humidity"),
                    quantity(*plan->humidity, result.before.humidity, result.after.humidity,
                             result.offsetsBefore.humidity, result.offsetsAfter.humidity));
    printJson(json);
    return Success;
}

} // namespace tlx::cli
