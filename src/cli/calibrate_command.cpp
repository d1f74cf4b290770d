// calibrate: offsets that bring the readings to a reference instrument's.
#include "cli/calibration.h"
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"

#include <QJsonObject>

namespace tlx::cli {
namespace {

// One quantity's reference, readings and offsets; the sensor's in the unit, from hundredths.
QJsonObject quantity(double reference, const sensor::Reading& before, const sensor::Reading& after,
                     const sensor::Offsets& offsetBefore, const sensor::Offsets& offsetAfter,
                     int sensor::Reading::*reading, int sensor::Offsets::*offset) {
    // The two member pointers pick the field, so one function serves temperature and humidity;
    // both must name the same quantity. The reference is in the unit already and goes in as it is,
    // while a stored 2350 becomes 23.5.
    return {{QStringLiteral("reference"), reference},
            {QStringLiteral("before"), sensor::fromHundredths(before.*reading)},
            {QStringLiteral("after"), sensor::fromHundredths(after.*reading)},
            {QStringLiteral("offsetBefore"), sensor::fromHundredths(offsetBefore.*offset)},
            {QStringLiteral("offsetAfter"), sensor::fromHundredths(offsetAfter.*offset)}};
}

} // namespace

// Options are checked before the port is opened, and the calibration itself is left to
// calibrate().
int runCalibrate(const CommandContext& context) {
    const Checked<CalibrationPlan> checked = readCalibrationPlan(context.parser);
    if (!checked.value) {
        printMessage(checked.refusal);
        return UsageError;
    }
    const auto& plan = checked.value;
    // Options without a reference, such as --samples 10 alone, make a valid plan with nothing to
    // calibrate, so this case is caught here.
    if (!plan->wanted()) {
        printMessage(Cli::tr("Give a reference: --temperature REF, --humidity REF or both."));
        return UsageError;
    }
    LineSession session(context.line);
    if (!session.open())
        return PortError;
    const int station = context.line.stations.first();
    const CalibrationResult result = calibrate(session, station, *plan);
    // In text mode calibrate() has printed its steps already. With JSON asked for, a failed run
    // prints no object, so a script has to look at the exit code.
    if (result.exitCode != Success || !context.line.json)
        return result.exitCode;
    // A calibration that succeeded went through every step: each value is there.
    QJsonObject json{{QStringLiteral("station"), station}};
    // Just the quantities with a reference are listed: --humidity 45 alone gives station and
    // humidity.
    if (plan->temperature)
        json.insert(QStringLiteral("temperature"),
                    quantity(*plan->temperature, *result.before, *result.after,
                             *result.offsetsBefore, *result.offsetsAfter,
                             &sensor::Reading::temperature, &sensor::Offsets::temperature));
    if (plan->humidity)
        json.insert(QStringLiteral("humidity"),
                    quantity(*plan->humidity, *result.before, *result.after, *result.offsetsBefore,
                             *result.offsetsAfter, &sensor::Reading::humidity,
                             &sensor::Offsets::humidity));
    printJson(json);
    return Success;
}

} // namespace tlx::cli
