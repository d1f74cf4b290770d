// doctor: the sensor at another baud rate or station, found by the address read that a sensor
// alone on the line answers whatever its own address.
#include "cli/cli_text.h"
#include "cli/doctor.h"
#include "cli/line_session.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

namespace tlx::cli::doctor {

// The caller must have closed its own line to the port. A result may hold both a collision at one
// rate and a sensor found at a later one, so found is to be looked at first.
Search searchBaudRates(Checks& checks, const LineOptions& options) {
    Search search;
    // The rate asked for goes first and is left out of the loop below, so it is tried once, even
    // if BaudRates does not list it.
    QList<int> bauds{options.baud};
    for (int baud : protocol::BaudRates)
        if (baud != options.baud)
            bauds.append(baud);
    for (int baud : bauds) {
        // No search check is recorded on this way out; runDoctor replaces the conclusion after a
        // stop request anyway.
        if (platform::stopRequested())
            return search;
        // A copy, so the caller's rate and retries stay as they were. Without retries each rate
        // costs one address read at most.
        LineOptions atBaud = options;
        atBaud.baud = baud;
        atBaud.retries = 0;
        LineSession session(atBaud);
        // A port that does not open ends the search, keeping any collision noted so far.
        if (session.reopen() != line::LineFailure::None)
            return search;
        const modbus::Outcome outcome = session.exchange(protocol::addressRead());
        if (outcome.status == modbus::Status::Ok) {
            // The station is taken from byte 3 of the reply as an unsigned value, so 0xF7 gives
            // 247.
            search.found = Elsewhere{baud, static_cast<quint8>(outcome.reply[3])};
            checks.pass(QStringLiteral("search"), true,
                        Cli::tr("a sensor answers at %1 baud, station %2")
                            .arg(search.found->baud)
                            .arg(search.found->station));
            return search;
        }
        // A sensor alone at another rate answers with noise too; it is found at its own.
        if (!search.collidedAt && (outcome.status == modbus::Status::BadCrc ||
                                   outcome.status == modbus::Status::BadReply))
            search.collidedAt = baud;
    }
    // Reached only when no rate brought a valid reply; the failed check lists every rate tried.
    QStringList rates;
    for (int baud : bauds)
        rates << QString::number(baud);
    checks.pass(
        QStringLiteral("search"), false,
        Cli::tr("a sensor answers the address read at %1 baud").arg(rates.join(QLatin1Char('/'))));
    return search;
}

// Needs a difference in baud rate or station, which answersOnLine tests beforehand; without one,
// the advice would end in an empty option list. Asked for 9600 baud and station 1, with 19200 and
// station 5 found, it says: --baud 19200 --address 5.
Conclusion elsewhere(const LineOptions& options, const Elsewhere& found) {
    const int station = options.stations.first();
    QStringList use;
    if (found.baud != options.baud)
        use << QStringLiteral("--baud %1").arg(found.baud);
    if (found.station != station)
        use << QStringLiteral("--address %1").arg(found.station);
    QString text = Cli::tr("The sensor answers at %1 baud, station %2, not at %3 baud, "
                           "station %4. Use: %5")
                       .arg(found.baud)
                       .arg(found.station)
                       .arg(options.baud)
                       .arg(station)
                       .arg(use.join(QLatin1Char(' ')));
    if (found.baud != options.baud)
        text += QLatin1Char(' ') + Cli::tr("(in the window: choose %1 in 波特率 and click "
                                           "保存设置).")
                                       .arg(found.baud);
    // The baud rate decides the key when both differ. The exit status is NoAnswer, since the
    // sensor did not answer at the settings asked for.
    return {found.baud != options.baud ? QStringLiteral("other-baud")
                                       : QStringLiteral("other-station"),
            text, NoAnswer};
}

} // namespace tlx::cli::doctor
