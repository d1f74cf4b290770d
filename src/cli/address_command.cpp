// address: the sensor's own address; address set NEW --from OLD gives it a new one.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_options.h"
#include "cli/line_session.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"
#include "protocol/write_rules.h"
#include "sensor/operations.h"

#include <QJsonObject>

namespace tlx::cli {
namespace {

// One name for both uses: addAddressOptions registers the option under it and runAddress looks it
// up by it.
const QString From = QStringLiteral("from");

// Also called directly by runAddress for its own two range checks, so a value refused there and
// one refused by checkAddressChange read alike. None is no refusal and gives an empty text.
QString refusalMessage(protocol::AddressRefusal refusal) {
    switch (refusal) {
    case protocol::AddressRefusal::OldAddressWrong:
        return Cli::tr("--from must be the sensor's present address, a whole number from 1 to "
                       "247.");
    case protocol::AddressRefusal::NewAddressWrong:
        return Cli::tr("The new address must be a number from 1 to 35.");
    case protocol::AddressRefusal::AddressZero:
    case protocol::AddressRefusal::OutOfRange:
        return Cli::tr("Give addresses from 1 to 35 (the present one up to 255).");
    case protocol::AddressRefusal::None:
        break;
    }
    return {};
}

// Success here means that the address was read and printed, as JSON or as a line of text. Silence
// is told apart from other failures because its likely causes, baud rate, wiring or several
// sensors on the line, need a hint of their own.
int readAddress(LineSession& session) {
    const auto read = sensor::readAddress(session.transact());
    const modbus::Outcome& outcome = read.outcome;
    if (outcome.status == modbus::Status::NoAnswer) {
        printMessage(Cli::tr("No sensor answered the address read. Check the baud rate (%1) and "
                             "the wiring; the address read works only with one sensor on the "
                             "line.")
                         .arg(session.options().baud));
        return NoAnswer;
    }
    // No sensor address is known at this point, so the failure is reported against the station the
    // address read is sent to.
    if (outcome.status != modbus::Status::Ok)
        return session.reportFailure(outcome, protocol::AddressReadStation);
    const int address = read.value;
    if (session.options().json)
        printJson({{QStringLiteral("address"), address}});
    else
        printResult(QStringLiteral("address %1").arg(address));
    return Success;
}

// Where a sensor went whose address change did not end as asked: still at the old address,
// or nowhere, so that the change may have been applied.
int reportUnverifiedChange(LineSession& session, const modbus::Outcome& ack, int oldAddress,
                           int newAddress) {
    // An acknowledged change that cannot be confirmed ends as VerificationFailed. Without an
    // acknowledgement, reportFailure tells what went wrong with the change and its code is kept
    // through the rest of the method.
    const bool acknowledged = ack.status == modbus::Status::Ok;
    const int code = acknowledged ? VerificationFailed : session.reportFailure(ack, oldAddress);
    // After a stop no further exchange is started, so the old address is not tried.
    if (ack.status == modbus::Status::Interrupted)
        return code;
    // Any register would do: only the status of this read counts, its value is not looked at.
    const modbus::Outcome old =
        session.exchange(protocol::registerRead(oldAddress, protocol::Temperature, 1));
    // The sensor's whereabouts are known again, but the change asked for did not happen, so the
    // failure code stays.
    if (old.status == modbus::Status::Ok) {
        printMessage(Cli::tr("The sensor still answers at %1: its address was not changed.")
                         .arg(oldAddress));
        return code;
    }
    // The inner sentence has its own numbers filled in before it replaces %1; %2 and %3 then take
    // the new and the old address. For an acknowledged change from 1 to 7 the text begins "Station
    // 1 acknowledged the new address 7, and nothing answers at 7 or at 1".
    printMessage(
        Cli::tr("%1, and nothing answers at %2 or at %3: the new address may have been applied. "
                "Find the sensor with: tlx3097-cli address (one sensor on the line) or "
                "tlx3097-cli scan")
            .arg(acknowledged ? Cli::tr("Station %1 acknowledged the new address %2")
                                    .arg(oldAddress)
                                    .arg(newAddress)
                              : Cli::tr("The change from %1 to %2 was not acknowledged")
                                    .arg(oldAddress)
                                    .arg(newAddress))
            .arg(newAddress)
            .arg(oldAddress));
    return code;
}

// Needs a check whose refusal is None, as runAddress ensures. The result of the read at the new
// address outranks the acknowledgement in deciding between success and failure.
int changeAddress(LineSession& session, const protocol::AddressChangeCheck& check) {
    const int oldAddress = check.oldAddress;
    const int newAddress = check.newAddress;
    const sensor::AddressChange change =
        sensor::changeAddressVerified(session.transact(), oldAddress, newAddress);
    const modbus::Outcome& ack = change.acknowledgement;
    // Without a read at the new address there is nothing to verify, so the outcome of the change
    // request alone gives the exit code. This test also guards the dereference of atNew below.
    if (!change.atNew) {
        const int code = session.reportFailure(ack, oldAddress);
        if (ack.status == modbus::Status::Interrupted)
            printMessage(Cli::tr("The address was not changed."));
        return code;
    }
    // A sensor may take the new address without a word, or with a garbled one: the read at the
    // new address decides.
    const modbus::Outcome& verify = *change.atNew;
    // The request went out before the stop, so the sensor may be at either address. The message
    // therefore claims neither and names the command that settles it.
    if (verify.status == modbus::Status::Interrupted) {
        session.reportFailure(verify, newAddress);
        printMessage(Cli::tr("The change from %1 to %2 was sent, but not checked. Check with: "
                             "tlx3097-cli read --address %2")
                         .arg(oldAddress)
                         .arg(newAddress));
        return Interrupted;
    }
    // Past this line the sensor has answered at the new address, so the change counts as done even
    // when ack is a failure.
    if (verify.status != modbus::Status::Ok)
        return reportUnverifiedChange(session, ack, oldAddress, newAddress);
    // Stays "none" when no acknowledgement was received. For a change from 1 to 7, one from 7
    // gives "new" and one from 1 gives "old".
    QString acknowledgedBy = QStringLiteral("none");
    if (const auto by = change.acknowledgedBy())
        acknowledgedBy = *by == newAddress ? QStringLiteral("new") : QStringLiteral("old");
    if (session.options().json) {
        printJson({{QStringLiteral("old"), oldAddress},
                   {QStringLiteral("new"), newAddress},
                   {QStringLiteral("acknowledgedBy"), acknowledgedBy},
                   {QStringLiteral("verified"), true}});
        return Success;
    }
    printResult(QStringLiteral("address %1 -> %2, acknowledged by: %3, answers at %2")
                    .arg(oldAddress)
                    .arg(newAddress)
                    .arg(acknowledgedBy));
    return Success;
}

} // namespace

void addAddressOptions(QCommandLineParser& parser) {
    parser.addOption(
        {From, Cli::tr("The sensor's present address (with set)."), QStringLiteral("OLD")});
}

// Each argument check comes before the session is opened, so a usage error is told without
// touching the port.
int runAddress(const CommandContext& context) {
    const QStringList& args = context.arguments;
    if (args.isEmpty()) {
        LineSession session(context.line);
        return session.open() ? readAddress(session) : PortError;
    }
    // The size test makes args[1] valid below. For --from only its presence is tested here, its
    // value further down.
    if (args.size() != 2 || args.first() != QLatin1String("set") || !context.parser.isSet(From)) {
        printMessage(Cli::tr("Use: address, or address set NEW --from OLD."));
        return UsageError;
    }
    // Whole numbers only: a station is no fraction, and "--from 248" is no station.
    const QString from = context.parser.value(From);
    if (!wholeNumber(from, protocol::FirstStation, protocol::LastStation)) {
        printMessage(refusalMessage(protocol::AddressRefusal::OldAddressWrong));
        return UsageError;
    }
    // Refuses with the same limits that the message names, so 36 ends here and does not reach
    // checkAddressChange.
    if (!wholeNumber(args[1], 1, 35)) {
        printMessage(refusalMessage(protocol::AddressRefusal::NewAddressWrong));
        return UsageError;
    }
    // Compares numbers, not text, so two spellings of one number count as equal. It must follow
    // both range checks: toInt gives 0 for text that is no number, and two such texts would look
    // like the same address.
    if (from.toInt() == args[1].toInt()) {
        printMessage(Cli::tr("The sensor has address %1 already: nothing to change.").arg(from));
        return UsageError;
    }
    // The protocol's own rules have the last word, and the addresses used for the change are taken
    // from this result, not from the arguments.
    const protocol::AddressChangeCheck check = protocol::checkAddressChange(from, args[1]);
    if (check.refusal != protocol::AddressRefusal::None) {
        printMessage(refusalMessage(check.refusal));
        return UsageError;
    }
    LineSession session(context.line);
    return session.open() ? changeAddress(session, check) : PortError;
}

} // namespace tlx::cli
