/*
 * Calibrates a sensor's temperature and humidity offsets against reference values. calibrate reads
 * the present offsets, lets settle wait for steady readings, has planOffsets work out and check
 * the new offsets, and passes them to writeOffsets, which writes and reads back one at a time; a
 * second settle then shows the difference that remains. Each step hands back an exit code, and the
 * first that is not Success ends the run, leaving in the result what was gathered until then.
 * Failure messages are printed in JSON mode too, result lines are not.
 */
#include "cli/calibration.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/pause.h"
#include "cli/reading_text.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/write_rules.h"
#include "sensor/operations.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace tlx::cli {
namespace {

// The window's hint "值-2000-2000" counts the offsets' hundredths.
constexpr double OffsetLimit = 20.0;

// readings counts only when exitCode is Success; on the other paths it is left at its defaults.
struct Settled {
    int exitCode = Success;
    sensor::Reading readings; // the mean of the settled samples
};

// Samples until the last plan.samples readings lie within the tolerance of each other.
Settled settle(LineSession& session, int station, const CalibrationPlan& plan) {
    // Both lists keep growing, but only their last plan.samples values are judged, so an unsteady
    // start drops out by itself. plan.samples must be at least 1, since the window is dereferenced
    // and its sum divided by it.
    QList<double> temperatures;
    QList<double> humidities;
    QElapsedTimer clock;
    clock.start();
    // Highest minus lowest of the window. With 3 samples, 21.50, 21.90, 21.88, 21.93 gives 21.93 -
    // 21.88 = 0.05; the 21.50 no longer counts. The list must already hold plan.samples values.
    const auto spread = [&](const QList<double>& values) {
        const auto [low, high] = std::minmax_element(values.end() - plan.samples, values.end());
        return *high - *low;
    };
    for (;;) {
        const auto read = sensor::read(session.transact(), station);
        if (!read.ok())
            return {session.reportFailure(read.outcome, station), {}};
        temperatures.append(sensor::fromHundredths(read.value.temperature));
        humidities.append(sensor::fromHundredths(read.value.humidity));
        if (temperatures.size() >= plan.samples) {
            // A quantity without a reference need not be steady, though its mean is returned as
            // well.
            const bool steady = (!plan.temperature || spread(temperatures) <= plan.tolerance) &&
                                (!plan.humidity || spread(humidities) <= plan.tolerance);
            if (steady) {
                // The mean goes back to whole hundredths, the form a Reading carries: 21.90, 21.88
                // and 21.93 average 21.9033, which becomes 2190.
                const auto mean = [&](const QList<double>& values) {
                    double sum = 0;
                    for (auto it = values.end() - plan.samples; it != values.end(); ++it)
                        sum += *it;
                    return toHundredths(sum / plan.samples);
                };
                // The illuminance is the last sample's and is not averaged.
                return {Success,
                        {mean(temperatures), mean(humidities), read.value.illuminance, {}}};
            }
        }
        // Stop and time limit are looked at after the steadiness test, so a sample that completes
        // the window still counts when it arrives at the last moment.
        if (platform::stopRequested()) {
            printMessage(Cli::tr("Stopped by %1 while waiting for settled readings.")
                             .arg(platform::SignalWatch::instance()->signalName()));
            return {Interrupted, {}};
        }
        // The limit is checked between samples and does not cut a transaction short, so the wait
        // can run somewhat over it. 1000LL keeps the product from overflowing an int.
        if (clock.elapsed() >= plan.limitS * 1000LL) {
            printMessage(Cli::tr("The readings did not settle within %1 s (%2 samples within "
                                 "%3). Keep the sensor and the reference out of draughts and "
                                 "try again, or give a larger --tolerance.")
                             .arg(plan.limitS)
                             .arg(plan.samples)
                             .arg(plan.tolerance));
            return {VerificationFailed, {}};
        }
        pause(std::chrono::milliseconds(plan.intervalMs));
    }
}

// One offset to bring a reading to its reference.
struct Target {
    // 0 for temperature, 1 for humidity; the protocol check, the write and the choice of the field
    // to update all go by this number.
    int row = 0;
    QString name;  // temperature-offset, humidity-offset
    QString label; // the reading's name
    QString unit;
    // This and the three values below are in the reading's unit, 21.90 and not 2190; word is the
    // register form, filled in by planOffsets.
    double reference = 0;
    double reading = 0;
    double offset = 0;
    double newOffset = 0; // in hundredths
    quint16 word = 0;

    QString write() const { return QStringLiteral("%1 %2").arg(name, hundredths(newOffset)); }
};

// targets is empty when exitCode is not Success, so a refused plan leaves nothing to write.
struct Targets {
    int exitCode = Success;
    QList<Target> targets;
};

// The new offsets, each checked against the plan and against what a register holds; nothing
// is written when one is refused.
Targets planOffsets(const CalibrationPlan& plan, int station, const sensor::Reading& settled,
                    const sensor::Offsets& offsets, bool print) {
    Targets result;
    if (plan.temperature)
        result.targets.append({0, QStringLiteral("temperature-offset"),
                               QStringLiteral("temperature"), QStringLiteral("°C"),
                               *plan.temperature, sensor::fromHundredths(settled.temperature),
                               sensor::fromHundredths(offsets.temperature), 0, 0});
    if (plan.humidity)
        result.targets.append({1, QStringLiteral("humidity-offset"), QStringLiteral("humidity"),
                               QStringLiteral("%RH"), *plan.humidity,
                               sensor::fromHundredths(settled.humidity),
                               sensor::fromHundredths(offsets.humidity), 0, 0});
    for (Target& t : result.targets) {
        // The reading is taken to include the old offset already, so the error is added to that
        // offset and does not replace it. Offset 0.30, reading 21.90 and reference 21.50 give 0.30
        // + (21.50 - 21.90) = -0.10.
        t.newOffset = roundedToHundredths(t.offset + (t.reference - t.reading));
        const QString newOffset = hundredths(t.newOffset);
        // Exactly 20.00 passes, 20.01 is refused. The force option lifts this limit but not the
        // register check that follows.
        if (std::abs(t.newOffset) > OffsetLimit && !plan.force) {
            printMessage(Cli::tr("The %1 would become %2, beyond -20.00 to 20.00: check the "
                                 "reference and the sensor. Nothing was written; --force writes "
                                 "it anyway.")
                             .arg(t.name, newOffset));
            return {UsageError, {}};
        }
        const protocol::ParameterWriteCheck check =
            protocol::checkParameterWrite(newOffset, t.row, QString::number(station));
        // Passing the write rules is not enough: the word must also read back as the offset that
        // was meant, or the verification after the write could not succeed.
        if (check.refusal != protocol::ParameterRefusal::None ||
            !sensor::readsBackAs(t.row, check.word, t.newOffset)) {
            printMessage(Cli::tr("The %1 would become %2, which the sensor cannot hold. Nothing "
                                 "was written.")
                             .arg(t.name, newOffset));
            return {UsageError, {}};
        }
        t.word = check.word;
        // Printed as each target passes, so the temperature line may already be out when the
        // humidity offset is refused.
        if (print)
            printResult(QStringLiteral("%1: reading %2 %3, reference %4, offset %5 -> %6")
                            .arg(t.label, hundredths(t.reading), t.unit, hundredths(t.reference),
                                 hundredths(t.offset), newOffset));
    }
    return result;
}

// Writes each offset and reads it back; held gets what the sensor holds afterwards. A
// calibration that stops half way lists what was written and what was not.
int writeOffsets(LineSession& session, int station, const QList<Target>& targets,
                 sensor::Offsets& held) {
    using Result = sensor::ParameterWrite::Result;
    QStringList applied;
    // from is the first target to list as not written. The written ones appear with their value,
    // the pending ones by name alone.
    const auto tellApplied = [&](qsizetype from) {
        QStringList pending;
        for (qsizetype i = from; i < targets.size(); ++i)
            pending << targets[i].name;
        printMessage(
            Cli::tr("Written and acknowledged: %1; not written: %2.")
                .arg(applied.isEmpty() ? Cli::tr("nothing") : applied.join(QStringLiteral(", ")),
                     pending.isEmpty() ? Cli::tr("nothing") : pending.join(QStringLiteral(", "))));
    };
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const Target& t = targets[i];
        const sensor::ParameterWrite written =
            sensor::writeParameterVerified(session.transact(), station, t.row, t.word, t.newOffset);
        if (written.result == Result::NotWritten) {
            const int code = session.reportWriteFailure(
                written.written, station, t.write(),
                QStringLiteral("tlx3097-cli params --port %1 --address %2")
                    .arg(session.options().port)
                    .arg(station));
            // After an interruption the current target is listed as not written. After another
            // failure it appears in neither list, as reportWriteFailure has dealt with it: if the
            // first of two fails that way, the text reads nothing written, humidity-offset not
            // written.
            tellApplied(written.written.status == modbus::Status::Interrupted ? i : i + 1);
            return code;
        }
        // Noted before the read-back is judged, because the sensor has acknowledged the write even
        // if reading it back fails or shows another value.
        applied << t.write();
        if (written.result == Result::NotReadBack) {
            const int code = session.reportFailure(written.readBack, station);
            tellApplied(i + 1);
            return code;
        }
        const int value = sensor::parameterUnits(t.row, written.held);
        if (written.result == Result::HoldsOther) {
            const int code = LineSession::reportHoldsOther(station, t.name, hundredths(t.newOffset),
                                                           sensor::hundredthsText(value));
            // For the last target the report above says it all; the lists are added only when
            // later offsets were left out.
            if (i + 1 < targets.size())
                tellApplied(i + 1);
            return code;
        }
        (t.row == 0 ? held.temperature : held.humidity) = value;
    }
    return Success;
}

} // namespace

CalibrationResult calibrate(LineSession& session, int station, const CalibrationPlan& plan) {
    CalibrationResult result;
    // With JSON chosen, the progress and result lines are left out and the figures travel in the
    // returned result.
    const bool print = !session.options().json;
    const auto offsets = sensor::readOffsets(session.transact(), station);
    if (!offsets.ok()) {
        result.exitCode = session.reportFailure(offsets.outcome, station);
        return result;
    }
    // offsetsAfter starts as a copy, so an offset that is not being calibrated keeps its true
    // value; writeOffsets overwrites the others in place.
    result.offsetsBefore = result.offsetsAfter = offsets.value;
    if (print)
        printMessage(Cli::tr("Waiting for %1 samples within %2 of each other...")
                         .arg(plan.samples)
                         .arg(plan.tolerance));
    const Settled before = settle(session, station, plan);
    if (before.exitCode != Success) {
        if (before.exitCode == Interrupted)
            printMessage(Cli::tr("No offset was written."));
        result.exitCode = before.exitCode;
        return result;
    }
    result.before = before.readings;
    // All targets are checked before the first write, so a refused humidity offset also keeps the
    // temperature offset from being written.
    const Targets targets = planOffsets(plan, station, before.readings, offsets.value, print);
    result.exitCode = targets.exitCode != Success
                          ? targets.exitCode
                          : writeOffsets(session, station, targets.targets, *result.offsetsAfter);
    if (result.exitCode != Success)
        return result;
    if (print)
        printResult(Cli::tr("offsets read back: temperature-offset %1, humidity-offset %2")
                        .arg(sensor::hundredthsText(result.offsetsAfter->temperature),
                             sensor::hundredthsText(result.offsetsAfter->humidity)));
    // The offsets are in the sensor by now. A failure or an interruption here does not undo them;
    // it leaves result.after unset and gives the exit code.
    const Settled after = settle(session, station, plan);
    result.exitCode = after.exitCode;
    if (after.exitCode != Success)
        return result;
    result.after = after.readings;
    if (!print)
        return result;
    for (const Target& t : targets.targets) {
        // The difference is reference minus reading, so a positive one means the sensor still
        // reads low: 21.50 against 21.48 leaves 0.02.
        const double now = sensor::fromHundredths(t.row == 0 ? after.readings.temperature
                                                             : after.readings.humidity);
        printResult(QStringLiteral("%1 now %2 %3, remaining difference %4")
                        .arg(t.label, hundredths(now), t.unit, hundredths(t.reference - now)));
    }
    return result;
}

} // namespace tlx::cli
