// commission: a batch of sensors, one at a time: address, check, calibration, record.
#include "cli/calibration.h"
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/commission_record.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/station_list.h"
#include "platform/console.h"
#include "platform/signal_watch.h"
#include "protocol/request_builder.h"
#include "protocol/write_rules.h"
#include "sensor/operations.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

namespace tlx::cli {
namespace {

// These names both register the options in addCommissionOptions and look them up in runCommission,
// so the two cannot drift apart.
const QString Addresses = QStringLiteral("addresses");
const QString Record = QStringLiteral("record");
const QString Once = QStringLiteral("once");
// Milliseconds between two address reads while waiting for a sensor.
constexpr int PollMs = 500;

enum class Answer { Next, Quit };

// A value the sensor gave, or null when it was not reached: never a 0 it did not give.
template <typename Values>
QJsonValue valueOf(const std::optional<Values>& values, int Values::*member) {
    // The member pointer lets one helper serve both Reading and Offsets. Values are held as
    // hundredths and converted here; a default QJsonValue is written as null.
    return values ? QJsonValue(sensor::fromHundredths((*values).*member)) : QJsonValue();
}

// Shared by the check before the port is opened and the one at the start of each sensor.
QString usedUp() {
    return Cli::tr("Every address of the plan is used in this batch (the record file says so): "
                   "give more with --addresses, or start a new record.");
}

// Runs the batch one sensor at a time. The record file decides which addresses are free, so a
// batch that was stopped goes on from its record when started again with the same plan. The
// session, record, plan and calibration are held by reference and must outlive this object.
class Commissioning {
public:
    Commissioning(LineSession& session, RecordFile& record, const QList<int>& plan,
                  const CalibrationPlan& calibration)
        : session_(session), record_(record), plan_(plan), calibration_(calibration) {}

    // One sensor from connection to record; the exit code of how it went.
    int one() {
        // The address is chosen before the wait and stays fixed for this sensor, since nothing is
        // added to the record until the row is appended.
        const std::optional<int> next = nextAddress();
        if (!next) {
            printMessage(usedUp());
            return UsageError;
        }
        const std::optional<int> old = waitForSensor();
        if (!old) {
            // An empty result means either a lost port or a stop; the stop flag tells them apart.
            if (!stopped())
                return PortError;
            printMessage(Cli::tr("Stopped by %1 while waiting for a sensor; nothing was written "
                                 "to it.")
                             .arg(platform::SignalWatch::instance()->signalName()));
            return Interrupted;
        }
        printMessage(
            Cli::tr("A sensor answers at address %1: it becomes %2.").arg(*old).arg(*next));
        CommissionRecord record;
        record.oldAddress = *old;
        record.newAddress = *next;
        // give() fills in the result and whatever the sensor answered. The exit code alone does
        // not say whether a row is due; the result text does.
        const int code = give(record);
        // Stopped before the address was sent: nothing happened to this sensor.
        if (record.result.isEmpty())
            return code;
        record.time = QDateTime::currentDateTimeUtc();
        // The row goes to the file before the outcome is printed, so a sensor reported as finished
        // has its row. A failed write ends the sensor with OutputError, whatever its own outcome
        // was.
        if (!record_.append(record)) {
            printMessage(record_.failure());
            return OutputError;
        }
        // Counts rows, not successes: a sensor recorded as failed is included.
        ++done_;
        report(record);
        return code;
    }

    // Sensors recorded in this session.
    int done() const { return done_; }

    // The Enter (next) or q (quit) of the technician; end of input or Ctrl+C quits.
    Answer ask() {
        printMessage(Cli::tr("Connect the next sensor alone and press Enter; q and Enter to "
                             "stop."));
        // Input may come in pieces, so bytes are gathered until a newline arrives.
        QByteArray line;
        QEventLoop loop;
        platform::StandardInput input;
        bool ended = false;
        QObject::connect(&input, &platform::StandardInput::received, &loop,
                         [&](const QByteArray& bytes) {
                             line.append(bytes);
                             if (line.contains('\n'))
                                 loop.quit();
                         });
        QObject::connect(&input, &platform::StandardInput::ended, &loop, [&] {
            ended = true;
            loop.quit();
        });
        platform::onStop(&loop, [&loop] { loop.quit(); });
        // quit() has no effect on a loop that is not running yet, so a stop that came earlier has
        // to be seen here or the loop would wait on.
        if (!stopped())
            loop.exec();
        // Only a lone q quits, in either case and with spaces around it; an empty line or other
        // text means the next sensor. Text cut off by the end of input also quits.
        if (ended || stopped() || line.trimmed().toLower() == "q")
            return Answer::Quit;
        return Answer::Next;
    }

    bool stopped() const { return platform::stopRequested(); }
    bool planLeft() const { return nextAddress().has_value(); }

private:
    // Takes the first address in plan order that the record does not hold: with plan 2, 3, 4 and 2
    // and 4 used, it gives 3. An address whose sensor failed is not in the used set, so the next
    // sensor is offered it again. An address listed twice in the plan is given once.
    std::optional<int> nextAddress() const {
        for (int address : plan_)
            if (!record_.used().contains(address))
                return address;
        return std::nullopt;
    }

    // Polls the address read until one sensor that is not of this batch answers it.
    std::optional<int> waitForSensor() {
        // Silence and garbled replies are normal while sensors are being swapped, so they only
        // lead to another poll. The wait ends with a sensor's address, or empty on a lost port or
        // a stop.
        printMessage(
            Cli::tr("Waiting for one sensor on %1 (Ctrl+C stops)...").arg(session_.options().port));
        // The last address turned away, so that a finished sensor left connected gets its message
        // once and not at each poll.
        int refused = 0;
        // Not reset within one wait, so the hint about several sensors appears at most once per
        // sensor awaited.
        bool collided = false;
        while (!stopped()) {
            const modbus::Outcome outcome = session_.exchange(protocol::addressRead());
            if (outcome.status == modbus::Status::Interrupted)
                break;
            if (outcome.status == modbus::Status::PortLost) {
                session_.reportFailure(outcome, 0);
                return std::nullopt;
            }
            if (outcome.status == modbus::Status::Ok) {
                // The address is the fourth byte of the reply; the cast keeps it in 0 to 255 where
                // a plain char could be negative.
                const int address = static_cast<quint8>(outcome.reply[3]);
                // An address already in the record is taken as the sign of a sensor that was done
                // before. Without this test the sensor just finished would be given the next
                // address too.
                if (!record_.used().contains(address))
                    return address;
                if (refused != address)
                    printMessage(Cli::tr("This sensor already has address %1 from this batch: "
                                         "it is not given another. Connect the next sensor.")
                                     .arg(address));
                refused = address;
            } else if (outcome.status != modbus::Status::NoAnswer && !collided) {
                printMessage(Cli::tr("Several sensors answer at once (or the line is noisy): "
                                     "connect one sensor at a time."));
                collided = true;
            }
            // The pause runs an event loop instead of sleeping, so a stop ends it at once. As in
            // ask(), the flag is tested after the handler is connected and before the loop starts.
            QEventLoop pause;
            QTimer::singleShot(PollMs, &pause, &QEventLoop::quit);
            platform::onStop(&pause, [&pause] { pause.quit(); });
            if (!stopped())
                pause.exec();
        }
        return std::nullopt;
    }

    // Writes the new address, checks the sensor there, calibrates it when asked.
    int give(CommissionRecord& record) {
        // Both stay empty when the sensor already has the address planned for it. Nothing is
        // written then, but the checks and the calibration below still run.
        std::optional<modbus::Outcome> ack;
        std::optional<modbus::Outcome> atNew;
        if (record.oldAddress != record.newAddress) {
            const sensor::AddressChange change = sensor::changeAddressVerified(
                session_.transact(), record.oldAddress, record.newAddress);
            ack = change.acknowledgement;
            // Without a read at the new address, the acknowledgement's status holds the reason.
            if (!change.atNew) {
                // The result is left empty on purpose here: one() then writes no row and the
                // address remains free.
                if (ack->status == modbus::Status::Interrupted) {
                    session_.reportFailure(*ack, record.oldAddress);
                    printMessage(Cli::tr("The address of this sensor was not changed."));
                    return Interrupted;
                }
                record.result = QStringLiteral("failed");
                return session_.reportFailure(*ack, record.oldAddress);
            }
            atNew = change.atNew;
        }
        const modbus::Outcome checked = checkAtNewAddress(record, atNew);
        if (checked.status == modbus::Status::Interrupted) {
            session_.reportFailure(checked, record.newAddress);
            // The sensor may already hold the new address. Any result other than "failed" marks
            // the address as used, so it is not given to a second sensor.
            record.result = QStringLiteral("interrupted");
            printMessage(Cli::tr("The new address %1 was sent but not checked: recorded as "
                                 "interrupted. Check with: tlx3097-cli read --address %1")
                             .arg(record.newAddress));
            return Interrupted;
        }
        // This also covers a sensor that gave its readings but not its offsets; its row then has
        // the readings and empty offset fields.
        if (checked.status != modbus::Status::Ok) {
            record.result = QStringLiteral("failed");
            // A sensor may take the new address without a word, or with a garbled one; the
            // reads at the new one decide.
            printMessage(!ack || ack->status == modbus::Status::Ok
                             ? Cli::tr("The sensor acknowledged the new address %1, but does not "
                                       "answer there: recorded as failed, address %1 stays free.")
                                   .arg(record.newAddress)
                             : Cli::tr("The new address %1 was not acknowledged and nothing "
                                       "answers there: recorded as failed, address %1 stays "
                                       "free. The change may have been applied: find the sensor "
                                       "with: tlx3097-cli address")
                                   .arg(record.newAddress));
            // runCommission does not end the batch on this code, so the technician can go on with
            // another sensor.
            return VerificationFailed;
        }
        // Without calibration the offsets do not change, so the before and after columns are
        // equal. With calibration the after values are replaced below.
        record.offsetsAfter = record.offsetsBefore;
        record.result = QStringLiteral("ok");
        if (!calibration_.wanted())
            return Success;
        const CalibrationResult calibrated = calibrate(session_, record.newAddress, calibration_);
        // Copied before the exit code is looked at, so the row shows the offsets calibrate()
        // reported even when it failed.
        record.offsetsAfter = calibrated.offsetsAfter;
        if (calibrated.exitCode != Success) {
            // Either result keeps the address used, because the sensor was already verified there.
            // The readings in the row remain those taken before calibration.
            record.result = calibrated.exitCode == Interrupted
                                ? QStringLiteral("interrupted")
                                : QStringLiteral("calibration-failed");
            return calibrated.exitCode;
        }
        record.readings = calibrated.after;
        return Success;
    }

    // The readings and the offsets at the new address, after the read that verified the change
    // (none when the sensor kept its address); the first outcome that is not Ok, if any.
    modbus::Outcome checkAtNewAddress(CommissionRecord& record,
                                      const std::optional<modbus::Outcome>& atNew) {
        // The verifying read comes first: if it failed, its outcome is returned and no more
        // requests are sent.
        if (atNew && atNew->status != modbus::Status::Ok)
            return *atNew;
        const auto readings = sensor::read(session_.transact(), record.newAddress);
        if (!readings.ok())
            return readings.outcome;
        record.readings = readings.value;
        // The outcome of this last read is returned, so Ok means that both readings and offsets
        // were obtained.
        const auto offsets = sensor::readOffsets(session_.transact(), record.newAddress);
        if (offsets.ok())
            record.offsetsBefore = offsets.value;
        return offsets.outcome;
    }

    // Prints one result per recorded sensor, failed ones included: a JSON object with --json,
    // otherwise a line such as "address 1 -> 2: ok".
    void report(const CommissionRecord& r) const {
        if (session_.options().json) {
            printJson(QJsonObject{
                {QStringLiteral("old"), r.oldAddress},
                {QStringLiteral("new"), r.newAddress},
                {QStringLiteral("temperature"), valueOf(r.readings, &sensor::Reading::temperature)},
                {QStringLiteral("humidity"), valueOf(r.readings, &sensor::Reading::humidity)},
                {QStringLiteral("temperatureOffsetBefore"),
                 valueOf(r.offsetsBefore, &sensor::Offsets::temperature)},
                {QStringLiteral("humidityOffsetBefore"),
                 valueOf(r.offsetsBefore, &sensor::Offsets::humidity)},
                {QStringLiteral("temperatureOffsetAfter"),
                 valueOf(r.offsetsAfter, &sensor::Offsets::temperature)},
                {QStringLiteral("humidityOffsetAfter"),
                 valueOf(r.offsetsAfter, &sensor::Offsets::humidity)},
                {QStringLiteral("result"), r.result}});
            return;
        }
        printResult(QStringLiteral("address %1 -> %2: %3")
                        .arg(r.oldAddress)
                        .arg(r.newAddress)
                        .arg(r.result));
    }

    LineSession& session_;
    RecordFile& record_;
    const QList<int>& plan_;
    const CalibrationPlan& calibration_;
    int done_ = 0;
};

} // namespace

void addCommissionOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {Addresses, Cli::tr("The addresses to give, in order, such as 2-20 (each 1 to 35)."),
         QStringLiteral("LIST")},
        {Record, Cli::tr("The batch's CSV record, appended to; it tells which addresses are used."),
         QStringLiteral("FILE")},
        {Once, Cli::tr("One sensor, without questions (for scripts).")},
    });
    // The reference options that readCalibrationPlan reads in runCommission.
    addCalibrationOptions(parser);
}

// Checks the options, the plan, the calibration and the record before the port is opened, so a
// mistake in any of them ends the command without a request to a sensor.
int runCommission(const CommandContext& context) {
    if (!context.parser.isSet(Addresses) || !context.parser.isSet(Record)) {
        printMessage(Cli::tr("Give the plan and the record: --addresses 2-20 --record FILE.csv"));
        return UsageError;
    }
    const auto plan = parseStationList(context.parser.value(Addresses));
    bool fits = plan.has_value();
    // Each address must pass the protocol's own rule for an address change, with "1" given as the
    // first value; a single refusal rejects the whole plan. A list that could not be parsed
    // becomes an empty one here, and fits is already false.
    for (int address : plan.value_or(QList<int>{}))
        fits =
            fits &&
            protocol::checkAddressChange(QStringLiteral("1"), QString::number(address)).refusal ==
                protocol::AddressRefusal::None;
    if (!fits) {
        printMessage(Cli::tr("--addresses must be addresses from 1 to 35, such as 2-20."));
        return UsageError;
    }
    const Checked<CalibrationPlan> calibration = readCalibrationPlan(context.parser);
    if (!calibration.value) {
        printMessage(calibration.refusal);
        return UsageError;
    }
    // Opening the record loads the used addresses, so it must come before planLeft() is asked.
    RecordFile record;
    if (!record.open(context.parser.value(Record))) {
        printMessage(record.failure());
        return OutputError;
    }
    LineSession session(context.line);
    Commissioning batch(session, record, *plan, *calibration.value);
    if (!batch.planLeft()) {
        printMessage(usedUp());
        return UsageError;
    }
    if (!session.open())
        return PortError;
    // No question is asked, and the sensor's exit code is the command's.
    if (context.parser.isSet(Once))
        return batch.one();
    int code = Success;
    do {
        code = batch.one();
        // These codes end the batch because the next sensor would meet the same obstacle or the
        // user stopped. Other failures concern one sensor and lead on to the question.
        if (code == UsageError || code == PortError || code == OutputError || code == Interrupted)
            break;
        // After a failed sensor its address is still free, so the plan is not finished even if
        // that was the last one.
        if (!batch.planLeft()) {
            printMessage(Cli::tr("Every address of the plan is given."));
            break;
        }
    } while (batch.ask() == Answer::Next);
    // A stop during the question leaves code at the last sensor's outcome, possibly Success; this
    // makes the command end as Interrupted. After q, the last sensor's code is returned.
    if (batch.stopped()) {
        printMessage(Cli::tr("Stopped by %1; sensors recorded in this session: %2 (in %3).")
                         .arg(platform::SignalWatch::instance()->signalName())
                         .arg(batch.done())
                         .arg(context.parser.value(Record)));
        return Interrupted;
    }
    return code;
}

} // namespace tlx::cli
