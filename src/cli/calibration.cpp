#include "cli/calibration.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/decimal_argument.h"
#include "cli/exit_codes.h"
#include "cli/line_options.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"
#include "protocol/write_rules.h"
#include "sensor/values.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tlx::cli {
namespace {

// The window's hint "值-2000-2000" counts the offsets' hundredths.
constexpr double OffsetLimit = 20.0;
constexpr int MostSamples = 100;
constexpr int LongestLimitS = 3600;

const QString Temperature = QStringLiteral("temperature");
const QString Humidity = QStringLiteral("humidity");
const QString Samples = QStringLiteral("samples");
const QString Tolerance = QStringLiteral("tolerance");
const QString Interval = QStringLiteral("interval");
const QString Limit = QStringLiteral("time-limit");
const QString Force = QStringLiteral("force");

QString hundredths(double value) {
    // Adding 0.0 turns a rounded -0.0 into 0.0, so that it never prints as "-0.00".
    return QString::number(std::round(value * 100.0) / 100.0 + 0.0, 'f', 2);
}

// A number of the option in low to high; otherwise the error says why, after the option's
// own message.
std::optional<double> number(const QString& text, double low, double high, const QString& message,
                             QString& error) {
    const auto value = decimalArgument(text);
    if (!value) {
        error = message + QLatin1Char(' ') + decimalProblem(text);
        return std::nullopt;
    }
    if (*value < low || *value > high) {
        error = message;
        return std::nullopt;
    }
    return value;
}

// Waits ms, or less when a stop is asked for.
void pause(int ms) {
    if (platform::stopRequested())
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    platform::onStop(&loop, [&loop] { loop.quit(); });
    loop.exec();
}

struct Settled {
    int exitCode = Success;
    Readings readings; // the mean of the settled samples
};

// Samples until the last plan.samples readings lie within the tolerance of each other.
Settled settle(LineSession& session, int station, const CalibrationPlan& plan) {
    QList<double> temperatures;
    QList<double> humidities;
    QElapsedTimer clock;
    clock.start();
    const auto spread = [&](const QList<double>& values) {
        const auto [low, high] = std::minmax_element(values.end() - plan.samples, values.end());
        return *high - *low;
    };
    for (;;) {
        Readings readings;
        const modbus::Outcome outcome = readReadings(session, station, readings);
        if (outcome.status != modbus::Status::Ok)
            return {session.reportFailure(outcome, station), {}};
        temperatures.append(readings.temperature.toDouble());
        humidities.append(readings.humidity.toDouble());
        if (temperatures.size() >= plan.samples) {
            const bool steady = (!plan.temperature || spread(temperatures) <= plan.tolerance) &&
                                (!plan.humidity || spread(humidities) <= plan.tolerance);
            if (steady) {
                const auto mean = [&](const QList<double>& values) {
                    double sum = 0;
                    for (auto it = values.end() - plan.samples; it != values.end(); ++it)
                        sum += *it;
                    return hundredths(sum / plan.samples);
                };
                return {Success, {mean(temperatures), mean(humidities), readings.illuminance}};
            }
        }
        if (platform::stopRequested()) {
            printMessage(Cli::tr("Stopped by %1 while waiting for settled readings.")
                             .arg(platform::SignalWatch::instance()->signalName()));
            return {Interrupted, {}};
        }
        if (clock.elapsed() >= plan.limitS * 1000LL) {
            printMessage(Cli::tr("The readings did not settle within %1 s (%2 samples within "
                                 "%3). Keep the sensor and the reference out of draughts and "
                                 "try again, or give a larger --tolerance.")
                             .arg(plan.limitS)
                             .arg(plan.samples)
                             .arg(plan.tolerance));
            return {VerificationFailed, {}};
        }
        pause(plan.intervalMs);
    }
}

struct Target {
    int row = 0;
    QString name;  // temperature-offset, humidity-offset
    QString label; // the reading's name
    QString unit;
    double reference = 0;
    QString reading;
    QString offset;
    QString newOffset;
    quint16 word = 0;
};

} // namespace

void addCalibrationOptions(QCommandLineParser& parser) {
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
        {Interval, Cli::tr("Time between samples in ms, 50 to 60000 (default 1000)."),
         QStringLiteral("MS")},
        {Limit,
         Cli::tr("Longest wait for settled readings in s, 1 to %1 (default 120).")
             .arg(LongestLimitS),
         QStringLiteral("S")},
        {Force, Cli::tr("Write an offset beyond -20.00 to 20.00 too.")},
    });
}

std::optional<CalibrationPlan> readCalibrationPlan(const QCommandLineParser& parser,
                                                   QString& error) {
    CalibrationPlan plan;
    if (parser.isSet(Temperature)) {
        plan.temperature =
            number(parser.value(Temperature), -327.68, 327.67,
                   Cli::tr("--temperature must be a number of °C, such as 23.5."), error);
        if (!plan.temperature)
            return std::nullopt;
    }
    if (parser.isSet(Humidity)) {
        plan.humidity =
            number(parser.value(Humidity), 0, 100,
                   Cli::tr("--humidity must be a number of %RH from 0 to 100, such as 45."), error);
        if (!plan.humidity)
            return std::nullopt;
    }
    // Each whole-number setting: its option, its range and the message for a bad value.
    const struct {
        const QString& name;
        int low;
        int high;
        QString message;
        int& value;
    } wholes[] = {
        {Samples, 2, MostSamples,
         Cli::tr("--samples must be a whole number from 2 to %1.").arg(MostSamples), plan.samples},
        {Interval, 50, 60000, Cli::tr("--interval must be a whole number of ms from 50 to 60000."),
         plan.intervalMs},
        {Limit, 1, LongestLimitS,
         Cli::tr("--time-limit must be a whole number of s from 1 to %1.").arg(LongestLimitS),
         plan.limitS},
    };
    for (const auto& whole : wholes) {
        if (!parser.isSet(whole.name))
            continue;
        const auto value = wholeNumber(parser.value(whole.name), whole.low, whole.high);
        if (!value) {
            error = whole.message;
            return std::nullopt;
        }
        whole.value = *value;
    }
    if (parser.isSet(Tolerance)) {
        const auto tolerance =
            number(parser.value(Tolerance), 0, 10,
                   Cli::tr("--tolerance must be a number from 0 to 10, such as 0.1."), error);
        if (!tolerance)
            return std::nullopt;
        plan.tolerance = *tolerance;
    }
    plan.force = parser.isSet(Force);
    return plan;
}

CalibrationResult calibrate(LineSession& session, int station, const CalibrationPlan& plan) {
    CalibrationResult result;
    const bool print = !session.options().json;
    modbus::Outcome outcome = readOffsets(session, station, result.offsetsBefore);
    if (outcome.status != modbus::Status::Ok) {
        result.exitCode = session.reportFailure(outcome, station);
        return result;
    }
    result.offsetsAfter = result.offsetsBefore;
    if (print)
        printMessage(Cli::tr("Waiting for %1 samples within %2 of each other...")
                         .arg(plan.samples)
                         .arg(plan.tolerance));
    const Settled before = settle(session, station, plan);
    result.before = before.readings;
    if (before.exitCode != Success) {
        if (before.exitCode == Interrupted)
            printMessage(Cli::tr("No offset was written."));
        result.exitCode = before.exitCode;
        return result;
    }

    QList<Target> targets;
    if (plan.temperature)
        targets.append({0,
                        QStringLiteral("temperature-offset"),
                        Temperature,
                        QStringLiteral("°C"),
                        *plan.temperature,
                        before.readings.temperature,
                        result.offsetsBefore.temperature,
                        {},
                        0});
    if (plan.humidity)
        targets.append({1,
                        QStringLiteral("humidity-offset"),
                        Humidity,
                        QStringLiteral("%RH"),
                        *plan.humidity,
                        before.readings.humidity,
                        result.offsetsBefore.humidity,
                        {},
                        0});
    for (Target& t : targets) {
        const double wanted = t.offset.toDouble() + (t.reference - t.reading.toDouble());
        t.newOffset = hundredths(wanted);
        if (std::abs(t.newOffset.toDouble()) > OffsetLimit && !plan.force) {
            printMessage(Cli::tr("The %1 would become %2, beyond -20.00 to 20.00: check the "
                                 "reference and the sensor. Nothing was written; --force writes "
                                 "it anyway.")
                             .arg(t.name, t.newOffset));
            result.exitCode = UsageError;
            return result;
        }
        const ParameterWriteCheck check =
            checkParameterWrite(t.newOffset, t.row, QString::number(station));
        if (check.refusal != ParameterRefusal::None ||
            !sensor::readsBackAs(t.row, check.word, t.newOffset.toDouble())) {
            printMessage(Cli::tr("The %1 would become %2, which the sensor cannot hold. Nothing "
                                 "was written.")
                             .arg(t.name, t.newOffset));
            result.exitCode = UsageError;
            return result;
        }
        t.word = check.word;
        if (print)
            printResult(QStringLiteral("%1: reading %2 %3, reference %4, offset %5 -> %6")
                            .arg(t.label, t.reading, t.unit, hundredths(t.reference), t.offset,
                                 t.newOffset));
    }
    // What was written so far, for a calibration that stops half way.
    QStringList applied;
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
        outcome =
            session.exchange(protocol::parameterWrite(static_cast<quint8>(station), t.row, t.word));
        if (outcome.status != modbus::Status::Ok) {
            result.exitCode = session.reportWriteFailure(
                outcome, station, QStringLiteral("%1 %2").arg(t.name, t.newOffset),
                QStringLiteral("tlx3097-cli params --port %1 --address %2")
                    .arg(session.options().port)
                    .arg(station));
            tellApplied(outcome.status == modbus::Status::Interrupted ? i : i + 1);
            return result;
        }
        applied << QStringLiteral("%1 %2").arg(t.name, t.newOffset);
    }
    outcome = readOffsets(session, station, result.offsetsAfter);
    if (outcome.status != modbus::Status::Ok) {
        result.exitCode = session.reportFailure(outcome, station);
        tellApplied(targets.size());
        return result;
    }
    for (const Target& t : targets) {
        const QString held =
            t.row == 0 ? result.offsetsAfter.temperature : result.offsetsAfter.humidity;
        if (hundredths(held.toDouble()) != t.newOffset) {
            printMessage(Cli::tr("Station %1 acknowledged %2 = %3 but holds %4. Write it again; "
                                 "if it stays, the sensor does not keep its calibration.")
                             .arg(station)
                             .arg(t.name, t.newOffset, held));
            result.exitCode = VerificationFailed;
            return result;
        }
    }
    if (print)
        printResult(Cli::tr("offsets read back: temperature-offset %1, humidity-offset %2")
                        .arg(result.offsetsAfter.temperature, result.offsetsAfter.humidity));
    const Settled after = settle(session, station, plan);
    result.after = after.readings;
    result.exitCode = after.exitCode;
    if (after.exitCode != Success || !print)
        return result;
    for (const Target& t : targets) {
        const QString now = t.row == 0 ? after.readings.temperature : after.readings.humidity;
        printResult(QStringLiteral("%1 now %2 %3, remaining difference %4")
                        .arg(t.label, now, t.unit, hundredths(t.reference - now.toDouble())));
    }
    return result;
}

} // namespace tlx::cli
