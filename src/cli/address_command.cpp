// address: the sensor's own address; address set NEW --from OLD gives it a new one.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"
#include "protocol/write_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tlx::cli {
namespace {

const QString From = QStringLiteral("from");

QString refusalMessage(AddressRefusal refusal) {
    switch (refusal) {
    case AddressRefusal::OldAddressWrong:
        return Cli::tr("--from must be the sensor's present address, a number.");
    case AddressRefusal::NewAddressWrong:
        return Cli::tr("The new address must be a number from 1 to 35.");
    case AddressRefusal::AddressZero:
    case AddressRefusal::OutOfRange:
        return Cli::tr("Give addresses from 1 to 35 (the present one up to 255).");
    case AddressRefusal::None:
        break;
    }
    return {};
}

void printJson(const QJsonObject& object) {
    printResult(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

int readAddress(LineSession& session) {
    const modbus::Outcome outcome = session.exchange(protocol::addressRead());
    if (outcome.status == modbus::Status::NoAnswer) {
        printMessage(Cli::tr("No sensor answered the address read. Check the baud rate (%1) and "
                             "the wiring; the address read works only with one sensor on the "
                             "line.")
                         .arg(session.options().baud));
        return NoAnswer;
    }
    if (outcome.status != modbus::Status::Ok)
        return session.reportFailure(outcome, protocol::AddressReadStation);
    const int address = static_cast<quint8>(outcome.reply[3]);
    if (session.options().json)
        printJson({{QStringLiteral("address"), address}});
    else
        printResult(QStringLiteral("address %1").arg(address));
    return Success;
}

int changeAddress(LineSession& session, const AddressChangeCheck& check) {
    const int oldAddress = check.oldAddress;
    const int newAddress = check.newAddress;
    const modbus::Outcome ack =
        session.exchange(protocol::addressChange(check.oldAddress, check.newAddress));
    // A sensor may take the new address without a word; the read at the new one decides.
    if (ack.status != modbus::Status::Ok && ack.status != modbus::Status::NoAnswer)
        return session.reportFailure(ack, oldAddress);
    const modbus::Outcome verify =
        session.exchange(protocol::registerRead(newAddress, protocol::Temperature, 1));
    if (verify.status != modbus::Status::Ok) {
        if (ack.status != modbus::Status::Ok)
            return session.reportFailure(ack, oldAddress);
        printMessage(Cli::tr("Station %1 acknowledged the new address %2, but nothing answers "
                             "at %2. Read the address with: tlx3097-cli address")
                         .arg(oldAddress)
                         .arg(newAddress));
        return VerificationFailed;
    }
    QString acknowledgedBy = QStringLiteral("none");
    if (ack.status == modbus::Status::Ok)
        acknowledgedBy = static_cast<quint8>(ack.reply[0]) == newAddress ? QStringLiteral("new")
                                                                         : QStringLiteral("old");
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

int runAddress(const CommandContext& context) {
    const QStringList& args = context.arguments;
    if (args.isEmpty()) {
        LineSession session(context.line);
        return session.open() ? readAddress(session) : PortError;
    }
    if (args.size() != 2 || args.first() != QLatin1String("set") || !context.parser.isSet(From)) {
        printMessage(Cli::tr("Use: address, or address set NEW --from OLD."));
        return UsageError;
    }
    const AddressChangeCheck check = checkAddressChange(context.parser.value(From), args[1]);
    if (check.refusal != AddressRefusal::None) {
        printMessage(refusalMessage(check.refusal));
        return UsageError;
    }
    LineSession session(context.line);
    return session.open() ? changeAddress(session, check) : PortError;
}

} // namespace tlx::cli
