/*
 * Carries a command's transactions with a sensor over one line and turns what goes wrong into a
 * printed message and an exit code. A LineSession stacks a master on the line and a queue on the
 * master. open or reopen has to succeed first; after that, exchange passes each request through
 * the queue and waits for its outcome. The report methods translate a failed outcome, while
 * openFailureMessage words a line that could not be opened. A stop request reaches the master as
 * an interrupt, so a waiting exchange ends with an outcome of its own.
 */
#include "cli/line_session.h"

#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/port_holders.h"
#include "line/mbap.h"
#include "line/trace.h"
#include "platform/port_inventory.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"

#include <QEventLoop>

namespace tlx::cli {
namespace {

// The values are matched by position, so their order must follow the fields of
// modbus::MasterSettings. An unset timeout or pause is passed on unset.
modbus::MasterSettings masterSettings(const LineOptions& options) {
    return {options.baud, options.timeout, options.retries, options.pause};
}

// What to do about a port that would not open, after the failure's own words.
QString openFailureAdvice(line::LineFailure failure, bool networked,
                          const QList<PortHolder>& holders) {
    // There is no default label, so a compiler that checks enum switches can point out a new
    // LineFailure. Until it gets a case, it yields no advice and the message ends after the
    // reason.
    switch (failure) {
    case line::LineFailure::None:
        break;
    case line::LineFailure::Missing:
        return Cli::tr("Plug in the adapter, or list the ports with: tlx3097-cli ports");
    case line::LineFailure::NoPermission:
        return dialoutAdvice();
    case line::LineFailure::Busy:
        if (holders.isEmpty())
            return Cli::tr("Close that program (the window tool, a terminal) and try again.");
        // Only the first holder's pid goes into the kill hint, even when the message lists several
        // holders.
        return Cli::tr("Close it, or stop it (kill %1), and try again.").arg(holders.first().pid);
    case line::LineFailure::UnknownHost:
        return Cli::tr("Check the name, or give the server's address.");
    case line::LineFailure::Refused:
        return Cli::tr("Check the TCP port and that the server's TCP server mode is on.");
    case line::LineFailure::Unreachable:
        return Cli::tr("Check the cable, the address and the subnet.");
    case line::LineFailure::TimedOut:
        return Cli::tr("Check the address and any firewall between.");
    case line::LineFailure::NoRs485:
        return Cli::tr("Leave out --rs485 where the adapter switches the direction itself (most "
                       "USB–RS-485 adapters do); check with: tlx3097-cli doctor");
    case line::LineFailure::TlsSetup:
        return Cli::tr("Check the certificate, key and CA files.");
    case line::LineFailure::ServerCertificate:
        return Cli::tr("Check that the CA file holds the CA that issued the server's "
                       "certificate, and that the certificate names the host as given.");
    case line::LineFailure::TlsRefused:
        return Cli::tr("Check that the server trusts the CA that issued our certificate, and "
                       "that the certificate is one for a client.");
    case line::LineFailure::Dropped:
    case line::LineFailure::Other:
        // Over a network these two failures give no hint where to look, so the failure's own words
        // stand alone.
        if (!networked)
            return Cli::tr("Check the adapter, or list the ports with: tlx3097-cli ports");
        break;
    }
    return {};
}

} // namespace

line::LineSettings lineSettings(const LineOptions& options) {
    line::LineSettings settings;
    settings.baud = options.baud;
    settings.exclusive = true;
    settings.rs485 = options.rs485;
    return settings;
}

QString portText(const QString& port, const QString& path) {
    return port == path ? path : QStringLiteral("%1 (%2)").arg(port, path);
}

// Members are built in the order the class declares them: options_, line_, master_, queue_. The
// master takes a reference to the line and the queue one to the master, so changing that order
// would hand out objects not yet built.
LineSession::LineSession(const LineOptions& options)
    : options_(options), line_(options.endpoint, lineSettings(options)),
      master_(line_, masterSettings(options)) {
    if (options_.trace)
        line_.setTrace([](line::Direction direction, const QByteArray& bytes) {
            printMessage(line::traceText(QTime::currentTime(), direction, bytes));
        });
    platform::onStop(&master_, [this] { master_.interrupt(); });
    // A stop that came before the handler was registered would otherwise go unnoticed. Checking
    // after registering, not before, leaves no gap between the two.
    if (platform::stopRequested())
        master_.interrupt();
}

// The quiet reopen does the work; this adds the message. The detail is read from the line straight
// after the failure, before anything else can use the line.
bool LineSession::open() {
    const line::LineFailure failure = reopen();
    if (failure == line::LineFailure::None)
        return true;
    printMessage(openFailureMessage(failure, options_.port, options_.path, line_.failureDetail()));
    return false;
}

// Closes the line first, so the same call serves a first opening and a fresh start on a line still
// open. The device's notes are printed only with --trace and only once the line is open.
line::LineFailure LineSession::reopen() {
    line_.close();
    if (!line_.openAndWait())
        return line_.failure();
    if (options_.trace)
        for (const line::DeviceNote& note : line_.deviceNotes())
            printMessage(line::traceNoteText(QTime::currentTime(), note.text));
    return line::LineFailure::None;
}

modbus::Outcome LineSession::exchange(const protocol::Request& request) {
    // This value stands if the queue does not accept the request: no finished signal comes then,
    // and the caller sees a lost port.
    modbus::Outcome result{modbus::Status::PortLost, {}, 0, 0};
    bool done = false;
    QEventLoop loop;
    // Declared after the loop, result and done, so it is destroyed before them and its signal
    // cannot reach variables that are gone.
    modbus::Submitter submitter(queue_);
    QObject::connect(&submitter, &modbus::Submitter::finished, &loop,
                     [&](const modbus::Outcome& outcome) {
                         result = outcome;
                         done = true;
                         loop.quit();
                     });
    // The outcome may arrive while submit is still running. The quit in the handler then has no
    // effect, because the loop has not started, and exec would wait for a signal that has already
    // passed. done prevents that.
    if (submitter.submit(request) && !done)
        loop.exec();
    return result;
}

// Prints nothing for Ok. The unqualified names returned here are exit codes, while those after
// Status:: are outcomes: Status::BadCrc and Status::BadReply both end as exit code BadReply, 5.
int LineSession::reportFailure(const modbus::Outcome& outcome, int station) const {
    using modbus::Status;
    switch (outcome.status) {
    case Status::Ok:
        return Success;
    case Status::NoAnswer:
        // The local baud rate has no effect behind a server, so this text points to the server's
        // settings instead of quoting options_.baud.
        if (options_.networked()) {
            printMessage(Cli::tr("No answer from station %1 through %2 (%3). Check the server's "
                                 "serial settings (baud rate), the RS-485 wiring behind it and "
                                 "the address.")
                             .arg(station)
                             .arg(portText(options_.port, options_.path))
                             .arg(attemptsText(outcome.attempts)));
            return NoAnswer;
        }
        printMessage(Cli::tr("No answer from station %1 on %2 (%3). Check the baud rate (%4), "
                             "the address and the wiring.")
                         .arg(station)
                         .arg(portText(options_.port, options_.path))
                         .arg(attemptsText(outcome.attempts))
                         .arg(options_.baud));
        return NoAnswer;
    case Status::BadCrc:
        printMessage(Cli::tr("Replies from station %1 failed the CRC check (%2). Check the "
                             "wiring and the bus termination.")
                         .arg(station)
                         .arg(attemptsText(outcome.attempts)));
        return BadReply;
    case Status::BadReply:
        printMessage(Cli::tr("A reply from another station or to another request came instead "
                             "of station %1's. Check that every sensor on the line has its own "
                             "address.")
                         .arg(station));
        return BadReply;
    case Status::Exception:
        // Here the gateway did answer, but only to say that the sensor did not. It therefore
        // counts as NoAnswer, 4, just like a silent sensor on a local port, and scripts need not
        // tell the two apart.
        if (outcome.exceptionCode == line::GatewayTargetFailed) {
            printMessage(Cli::tr("The gateway %1 got no answer from station %2 (exception 11, "
                                 "%3). Check the gateway's serial settings (baud rate), the "
                                 "RS-485 wiring and the address.")
                             .arg(options_.path)
                             .arg(station)
                             .arg(exceptionName(outcome.exceptionCode)));
            return NoAnswer;
        }
        // The gateway has no route to the station, so the fault lies on the way there and not in
        // the sensor's reply. That makes it a PortError, 3.
        if (outcome.exceptionCode == line::GatewayPathUnavailable) {
            printMessage(Cli::tr("The gateway %1 has no path to unit id %2 (exception 10, %3). "
                                 "Check its routing of unit ids to serial ports.")
                             .arg(options_.path)
                             .arg(station)
                             .arg(exceptionName(outcome.exceptionCode)));
            return PortError;
        }
        // Any other exception is taken as the station's own refusal. The number is printed beside
        // the name, so a code that exceptionName does not know can still be looked up.
        printMessage(Cli::tr("Station %1 refused the request with exception %2 (%3). Check the "
                             "address and the value.")
                         .arg(station)
                         .arg(outcome.exceptionCode)
                         .arg(exceptionName(outcome.exceptionCode)));
        return BadReply;
    case Status::PortLost:
        // With TLS 1.3 a server can reject the client's certificate after the client has finished
        // its side of the handshake. The refusal then shows up during an exchange instead of at
        // opening, and gets the same message and advice as there.
        if (line_.failure() == line::LineFailure::TlsRefused)
            printMessage(openFailureMessage(line_.failure(), options_.port, options_.path,
                                            line_.failureDetail()));
        else if (options_.networked())
            printMessage(Cli::tr("The connection to %1 dropped (%2). Check the server and the "
                                 "network.")
                             .arg(portText(options_.port, options_.path), line_.failureDetail()));
        else
            printMessage(Cli::tr("The port %1 went away. Check the adapter and its cable.")
                             .arg(portText(options_.port, options_.path)));
        return PortError;
    case Status::Interrupted:
        // instance may be null, and the signal's name is then left empty.
        printMessage(Cli::tr("Stopped by %1 before station %2 answered; nothing more was sent.")
                         .arg(platform::SignalWatch::instance()
                                  ? platform::SignalWatch::instance()->signalName()
                                  : QString(),
                              QString::number(station)));
        return Interrupted;
    }
    // Reached only by a value outside the cases above, as each of them returns.
    return BadReply;
}

int LineSession::reportWriteFailure(const modbus::Outcome& outcome, int station,
                                    const QString& write, const QString& check) const {
    using modbus::Status;
    switch (outcome.status) {
    case Status::NoAnswer:
    case Status::BadCrc:
    case Status::PortLost: {
        // The reason is printed first and the note on the write after it. The code is the one
        // reportFailure chose, so a failed write ends the command with the same status as a failed
        // read.
        const int code = reportFailure(outcome, station);
        printMessage(Cli::tr("The write of %1 was sent but not acknowledged: it may have been "
                             "applied. Check with: %2")
                         .arg(write, check));
        return code;
    }
    case Status::Interrupted: {
        const int code = reportFailure(outcome, station);
        printMessage(Cli::tr("%1 was not written.").arg(write));
        return code;
    }
    // These outcomes need no added note: reportFailure's own message is all that is printed.
    default:
        return reportFailure(outcome, station);
    }
}

// For a write that succeeded as a transaction: with 120 written and acknowledged but 100 read
// back, it prints both values and returns 6. It needs no outcome and no line, hence static.
int LineSession::reportHoldsOther(int station, const QString& parameter, const QString& wanted,
                                  const QString& held) {
    printMessage(Cli::tr("Station %1 acknowledged %2 = %3 but holds %4. Write it again; if it "
                         "stays, the sensor does not keep its calibration.")
                     .arg(station)
                     .arg(parameter, wanted, held));
    return VerificationFailed;
}

QString attemptsText(int attempts) {
    return attempts == 1 ? Cli::tr("1 attempt") : Cli::tr("%1 attempts").arg(attempts);
}

// The first four codes can come from any Modbus device, the two gateway codes from a gateway in
// between. For example, 2 gives "illegal data address" and 11 the gateway's failed target.
QString exceptionName(quint8 code) {
    switch (code) {
    case protocol::IllegalFunction:
        return Cli::tr("illegal function");
    case protocol::IllegalDataAddress:
        return Cli::tr("illegal data address");
    case protocol::IllegalDataValue:
        return Cli::tr("illegal data value");
    case protocol::ServerDeviceFailure:
        return Cli::tr("server device failure");
    case line::GatewayPathUnavailable:
        return Cli::tr("gateway path unavailable");
    case line::GatewayTargetFailed:
        return Cli::tr("gateway target device failed to respond");
    default:
        return Cli::tr("unknown exception");
    }
}

// Group membership is read at login, so the command alone does not help in the running session.
QString dialoutAdvice() {
    return Cli::tr("Join the dialout group: %1, then log in again.")
        .arg(platform::portAccessCommand());
}

QString openFailureMessage(line::LineFailure failure, const QString& port, const QString& path,
                           const QString& detail) {
    // An empty text stands for no failure, so a caller can pass any LineFailure.
    if (failure == line::LineFailure::None)
        return {};
    // Told from the path, as the options are not at hand here. It selects both the opening words
    // and the advice.
    const bool networked = line::isEndpointUrl(path);
    // Holders are looked up only for a busy port. The list then serves twice, in the reason and in
    // the kill hint; when it is empty, both fall back to general words.
    const QList<PortHolder> holders =
        failure == line::LineFailure::Busy ? portHolders(path) : QList<PortHolder>();
    const QString reason =
        line::lineFailureText(failure, detail, holders.isEmpty() ? QString() : holderList(holders));
    const QString where = portText(port, path);
    const QString failed = networked ? Cli::tr("Cannot connect to %1: %2.").arg(where, reason)
                                     : Cli::tr("Cannot open %1: %2.").arg(where, reason);
    const QString advice = openFailureAdvice(failure, networked, holders);
    if (advice.isEmpty())
        return failed;
    // Joined through a translated pattern, so a language may order the two parts differently. Both
    // go in with one arg call, so a "%2" inside the failure text is not taken for a placeholder.
    return Cli::tr("%1 %2", "a failure, then what to do").arg(failed, advice);
}

} // namespace tlx::cli
