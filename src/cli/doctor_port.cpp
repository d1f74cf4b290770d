// doctor: the serial port itself, before any byte is sent.
#include "cli/cli_text.h"
#include "cli/doctor.h"
#include "cli/line_session.h"
#include "cli/port_holders.h"
#include "platform/port_inventory.h"
#include "platform/serial_tuning.h"

namespace tlx::cli::doctor {
namespace {

// Names the holders if portHolders finds them. The empty list must return first, because the text
// below takes the first entry.
Conclusion busy(const QString& path) {
    const QList<PortHolder> holders = portHolders(path);
    if (holders.isEmpty())
        return {QStringLiteral("busy"),
                Cli::tr("Another program holds the port. Close it (the window tool, a "
                        "terminal program) and try again."),
                PortError};
    // holderList gets all holders, but the kill advice gives the pid of the first one only, and
    // the brltty hint looks at that one too.
    QString text = Cli::tr("%1 holds the port. Close it, or stop it: kill %2.")
                       .arg(holderList(holders))
                       .arg(holders.first().pid);
    if (holders.first().name == QLatin1String("brltty"))
        text += QLatin1Char(' ') +
                Cli::tr("brltty is a braille display service that takes USB serial adapters; "
                        "without a braille display remove it: sudo apt remove brltty");
    return {QStringLiteral("busy"), text, PortError};
}

} // namespace

// The order goes from the plainest cause to the least: a missing port cannot be opened either, and
// would otherwise get the wrong advice. Nothing returned means the port is open and ready for
// answersOnLine.
std::optional<Conclusion> checkPort(Checks& checks, const LineOptions& options, line::Line& port) {
    const QString& path = options.path;
    if (!checks.pass(QStringLiteral("port-exists"), platform::deviceExists(path),
                     Cli::tr("the port %1 exists").arg(portText(options.port, path))))
        return Conclusion{QStringLiteral("port-missing"),
                          Cli::tr("The port is not there. Plug in the adapter, then find its name "
                                  "with: tlx3097-cli ports"),
                          PortError};
    if (!checks.pass(QStringLiteral("permission"), !platform::accessDenied(path),
                     Cli::tr("this user may open it")))
        return Conclusion{QStringLiteral("no-permission"),
                          Cli::tr("This user may not open the port.") + QLatin1Char(' ') +
                              dialoutAdvice(),
                          PortError};
    // failure() is asked only after a failed open; a successful one counts as None.
    const line::LineFailure failure = port.open() ? line::LineFailure::None : port.failure();
    if (!checks.pass(QStringLiteral("not-in-use"), failure != line::LineFailure::Busy,
                     Cli::tr("no other program holds it")))
        return busy(path);
    // A failure other than Busy has passed the not-in-use check above, so it shows in the
    // conclusion and not as a failed check.
    if (failure != line::LineFailure::None)
        return Conclusion{QStringLiteral("cannot-open"),
                          openFailureMessage(failure, options.port, path), PortError};
    // Low latency and RS-485 mode: what the driver answered; a device that does not know a
    // request has nothing wrong with it.
    for (const line::DeviceNote& note : port.deviceNotes())
        checks.pass(note.key, note.answer != platform::TuningAnswer::Failed, note.text);
    // Failed notes do not stop the diagnosis: the port is open, and the bytes on the line decide
    // the rest.
    return std::nullopt;
}

} // namespace tlx::cli::doctor
