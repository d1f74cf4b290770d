// calibrate: offsets that bring the readings to a reference instrument's.
#include "cli/calibration.h"
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"

#include <QJsonObject>

namespace tlx::cli {
namespace {

QJsonObject quantity(double reference, double before, double after, double offsetBefore,
                     double offsetAfter) {
    return {{QStringLiteral("reference"), reference},
            {QStringLiteral("before"), before},
            {QStringLiteral("after"), after},
            {QStringLiteral("offsetBefore"), offsetBefore},
            {QStringLiteral("offsetAfter"), offsetAfter}};
}

} // namespace

int runCalibrate(const CommandContext& context) {
    const Checked<CalibrationPlan> checked = readCalibrationPlan(context.parser);
    if (!checked.value) {
        printMessage(checked.refusal);
        return UsageError;
    }
    const auto& plan = checked.value;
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
    // A calibration that succeeded went through every step: each value is there.
    QJsonObject json{{QStringLiteral("station"), station}};
    if (plan->temperature)
        json.insert(QStringLiteral("temperature"),
                    quantity(*plan->temperature, result.before->temperature,
                             result.after->temperature, result.offsetsBefore->temperature,
                             result.offsetsAfter->temperature));
    if (plan->humidity)
        json.insert(QStringLiteral("humidity"),
                    quantity(*plan->humidity, result.before->humidity, result.after->humidity,
                             result.offsetsBefore->humidity, result.offsetsAfter->humidity));
    printJson(json);
    return Success;
}

} // namespace tlx::cli
