/*
 * Registers the options for calibrating a sensor against reference values and turns what was typed
 * into a CalibrationPlan. The options must be added to the parser, and the command line parsed,
 * before the plan is read. Reading starts from the plan's defaults, overwrites just the settings
 * that were given, and stops at the first bad value with a refusal text in place of a plan.
 */
#include "cli/calibration_options.h"

#include "cli/cli_text.h"
#include "cli/decimal_argument.h"
#include "cli/line_options.h"
#include "sensor/read_interval.h"

namespace tlx::cli {
namespace {

// These two limits feed the help text, the range check and the refusal message alike, so a change
// here reaches all three.
constexpr int MostSamples = 100;
constexpr int LongestLimitS = 3600;

// Registering and reading share these names, so an option cannot be added under one spelling and
// looked up under another.
const QString Temperature = QStringLiteral("temperature");
const QString Humidity = QStringLiteral("humidity");
const QString Samples = QStringLiteral("samples");
const QString Tolerance = QStringLiteral("tolerance");
const QString Interval = QStringLiteral("interval");
const QString Limit = QStringLiteral("time-limit");
const QString Force = QStringLiteral("force");

// A number of the option in low to high; otherwise the refusal says why, after the option's
// own message.
Checked<double> number(const QString& text, double low, double high, const QString& message) {
    const auto value = decimalArgument(text);
    if (!value)
        return {std::nullopt, message + QLatin1Char(' ') + decimalProblem(text)};
    // Both bounds are allowed: with 0 to 100, 100 passes and 100.5 is refused with the message
    // alone. NaN would pass both comparisons, so this relies on decimalArgument refusing it.
    if (*value < low || *value > high)
        return {std::nullopt, message};
    return {value, {}};
}

} // namespace

void addCalibrationOptions(QCommandLineParser& parser) {
    // Force has no value name, which makes it a plain switch; the others take a value. The
    // defaults quoted in these texts are set in CalibrationPlan, so the two must be changed
    // together.
    parser.addOptions({
        {Temperature, Cli::tr("Reference temperature in °C."), QStringLiteral("REF")},
        {Humidity, Cli::tr("Reference humidity in %RH."), QStringLiteral("REF")},
        {Samples,
         Cli::tr("Consecutive samples that must agree before the readings count as settled, 2 "
                 "to %1 (default 5).")
             .arg(MostSamples),
         QStringLiteral("N")},
        {Tolerance, Cli::tr("How far settled samples may spread, in °C and %RH (default 0.1)."),
         QStringLiteral("X")},
        {Interval,
         Cli::tr("Time between samples in ms, %1 to %2 (default 1000).")
             .arg(sensor::ShortestReadIntervalMs)
             .arg(sensor::LongestReadIntervalMs),
         QStringLiteral("MS")},
        {Limit,
         Cli::tr("Longest wait for settled readings in s, 1 to %1 (default 120).")
             .arg(LongestLimitS),
         QStringLiteral("S")},
        {Force, Cli::tr("Write an offset beyond -20.00 to 20.00 too.")},
    });
}

Checked<CalibrationPlan> readCalibrationPlan(const QCommandLineParser& parser) {
    CalibrationPlan plan;
    if (parser.isSet(Temperature)) {
        const Checked<double> temperature =
            number(parser.value(Temperature), -327.68, 327.67,
                   Cli::tr("--temperature must be a number of °C, such as 23.5."));
        if (!temperature.value)
            return {std::nullopt, temperature.refusal};
        plan.temperature = temperature.value;
    }
    // An absent option leaves its reference empty. wanted() tests for presence, not for the
    // number, so --humidity 0 still counts as a reference.
    if (parser.isSet(Humidity)) {
        const Checked<double> humidity =
            number(parser.value(Humidity), 0, 100,
                   Cli::tr("--humidity must be a number of %RH from 0 to 100, such as 45."));
        if (!humidity.value)
            return {std::nullopt, humidity.refusal};
        plan.humidity = humidity.value;
    }
    // Each whole-number setting: its option, its range and the message for a bad value.
    const struct {
        const QString& name;
        int low;
        int high;
        QString message;
        // Refers into plan, so the loop's assignment lands there even though the table is const.
        int& value;
    } wholes[] = {
        {Samples, 2, MostSamples,
         Cli::tr("--samples must be a whole number from 2 to %1.").arg(MostSamples), plan.samples},
        {Interval, sensor::ShortestReadIntervalMs, sensor::LongestReadIntervalMs,
         Cli::tr("--interval must be a whole number of ms from %1 to %2.")
             .arg(sensor::ShortestReadIntervalMs)
             .arg(sensor::LongestReadIntervalMs),
         plan.intervalMs},
        {Limit, 1, LongestLimitS,
         Cli::tr("--time-limit must be a whole number of s from 1 to %1.").arg(LongestLimitS),
         plan.limitS},
    };
    for (const auto& whole : wholes) {
        if (!parser.isSet(whole.name))
            continue;
        const auto value = wholeNumber(parser.value(whole.name), whole.low, whole.high);
        if (!value)
            return {std::nullopt, whole.message};
        whole.value = *value;
    }
    // Kept out of the table above because a tolerance may be a fraction, which its int fields
    // cannot hold.
    if (parser.isSet(Tolerance)) {
        const Checked<double> tolerance =
            number(parser.value(Tolerance), 0, 10,
                   Cli::tr("--tolerance must be a number from 0 to 10, such as 0.1."));
        if (!tolerance.value)
            return {std::nullopt, tolerance.refusal};
        plan.tolerance = *tolerance.value;
    }
    plan.force = parser.isSet(Force);
    return {plan, {}};
}

} // namespace tlx::cli
