// doctor: the bytes that come back to the readings request, judged one by one rather than by
// the strict master, which skips whatever is not the reply.
#include "cli/cli_text.h"
#include "cli/doctor.h"
#include "cli/line_probe.h"
#include "cli/line_session.h"
#include "line/mbap.h"
#include "modbus/line_timing.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

namespace tlx::cli::doctor {
namespace {

// Built from the same request and reply lengths as the wait in checkReplyDelay, but
// options.timeout is passed on as well, so a value given with --timeout counts here and not there.
std::chrono::milliseconds probeWait(const LineOptions& options) {
    using namespace protocol;
    return modbus::responseTimeout(line::timingFor(options.endpoint, options.baud), RequestLength,
                                   registerReadReplyLength(ReadingCount), options.timeout);
}

// The readings request, sent again after silence as often as --retries allows; what came back
// over all attempts.
ProbeResult probeReadings(line::Line& line, const LineOptions& options) {
    using namespace protocol;
    // Only the first station is asked, even when the options hold several; both callers word their
    // checks for that same station.
    const Request request = registerRead(options.stations.first(), Temperature, ReadingCount);
    const auto wait = probeWait(options);
    ProbeResult heard;
    // retries counts further attempts, so --retries 2 allows three probes. The first reply ends
    // the loop, and a stop request is noticed between attempts.
    for (int attempt = 0; attempt <= options.retries && !heard.reply && !platform::stopRequested();
         ++attempt) {
        const ProbeResult one = probe(line, request, wait);
        // Echo and stray bytes add up over the attempts: 5 stray bytes in each of three attempts
        // are reported as 15. The reply and the exception code are those of the last attempt; a
        // reply is not overwritten, because the loop ends with it.
        heard.echo = heard.echo || one.echo;
        heard.reply = one.reply;
        heard.exceptionCode = one.exceptionCode;
        heard.other += one.other;
    }
    return heard;
}

} // namespace

// Expects the port open, as checkPort leaves it. The settings asked for are judged first; only
// when they bring no reply does the search try other baud rates. The bytes heard before the search
// still decide the conclusion if it finds no sensor elsewhere.
Conclusion answersOnLine(Checks& checks, const LineOptions& options, line::Line& port) {
    const int station = options.stations.first();
    const ProbeResult heard = probeReadings(port, options);
    // The result is ignored on purpose: an echo is recorded as a failed check, but a sensor may
    // still answer behind it, so the diagnosis goes on.
    checks.pass(QStringLiteral("no-echo"), !heard.echo,
                Cli::tr("our own request does not come back to us"));
    if (checks.pass(QStringLiteral("answer"), heard.reply,
                    Cli::tr("station %1 answers at %2 baud").arg(station).arg(options.baud))) {
        // Measured only once a reply has come, since it times further replies from the same
        // station. Nothing returned means the delay is within bounds or too few replies came to
        // judge it; a conclusion replaces the plain ok but still exits with Success.
        if (auto held = checkReplyDelay(checks, options, port))
            return *held;
        return {QStringLiteral("ok"),
                heard.echo ? Cli::tr("The sensor answers. The adapter echoes each request; "
                                     "this program skips the echo, other tools may not.")
                           : Cli::tr("The sensor answers: nothing is wrong with the line or "
                                     "these settings."),
                Success};
    }
    // When only the echo came, neither check is added: the failed no-echo check already tells what
    // arrived.
    if (!heard.other.isEmpty())
        checks.pass(QStringLiteral("garbled"), false,
                    Cli::tr("%1 bytes arrive that form no valid reply").arg(heard.other.size()));
    else if (!heard.echo)
        checks.pass(QStringLiteral("silent"), false, Cli::tr("anything at all arrives"));
    // The search opens the same port through sessions of its own, at other baud rates, so this
    // line has to let go of it first. The port stays closed from here on.
    port.close();
    const Search search = searchBaudRates(checks, options);
    // Found at the settings asked for, it answers the address read only: judged by the rest.
    if (search.found && (search.found->baud != options.baud || search.found->station != station))
        return elsewhere(options, *search.found);
    // From here the order of the tests decides. Stray bytes come before echo, and echo before a
    // collision, so a line with both stray bytes and a collision is reported as garbled.
    if (!heard.other.isEmpty())
        return {QStringLiteral("garbled"),
                Cli::tr("Bytes arrive but never form a valid reply, at any baud rate. Swap the "
                        "A and B wires, put a 120 ohm terminator at the far end of a long "
                        "line, and check the sensor's baud rate."),
                BadReply};
    // The echo of the address read reads as garbled too.
    if (heard.echo)
        return {QStringLiteral("echo"),
                Cli::tr("Only our own request comes back: the adapter echoes what it sends, "
                        "or the RS-485 line is wired back to its receiver, and no sensor "
                        "answers. Switch the adapter's echo off (or use one without), check "
                        "the wiring and the sensor's power."),
                NoAnswer};
    // Reached only when the readings request brought neither stray bytes nor an echo. For example,
    // station 5 is silent at 9600 baud, but the address read there returns a bad CRC: collidedAt
    // is 9600, and the advice is to scan at that rate.
    if (search.collidedAt)
        return {QStringLiteral("several"),
                Cli::tr("Replies to the address read at %1 baud run into each other: several "
                        "sensors seem to be on the line, none at station %2. Find them with: "
                        "tlx3097-cli scan --baud %1")
                    .arg(*search.collidedAt)
                    .arg(station),
                NoAnswer};
    return {QStringLiteral("silent"),
            Cli::tr("Nothing arrives at any baud rate. Check the sensor's power, the wiring "
                    "(A to A, B to B), and that the adapter switches its direction by itself "
                    "(automatic send/receive control)."),
            NoAnswer};
}

// Expects the connection made by checkConnection. There is no baud rate search here, because the
// rate on the far side is the server's own setting; the advice points there instead.
Conclusion answersBehindServer(Checks& checks, const LineOptions& options, line::Line& connection) {
    const int station = options.stations.first();
    const ProbeResult heard = probeReadings(connection, options);
    // These two codes are the gateway's own word about the station, so they are taken before the
    // general answer check. With no exception the optional is empty and equals neither code; any
    // other exception falls through to the checks below.
    if (heard.exceptionCode == line::GatewayTargetFailed ||
        heard.exceptionCode == line::GatewayPathUnavailable) {
        checks.pass(QStringLiteral("answer"), false,
                    Cli::tr("station %1 answers: the gateway reports exception %2 (%3)")
                        .arg(station)
                        .arg(*heard.exceptionCode)
                        .arg(exceptionName(*heard.exceptionCode)));
        if (heard.exceptionCode == line::GatewayTargetFailed)
            return {QStringLiteral("gateway-no-answer"),
                    Cli::tr("The gateway works, but the sensor behind it does not answer. "
                            "Check the gateway's serial settings (the sensor's baud rate, "
                            "8N1), the RS-485 wiring (A to A, B to B) and the station."),
                    NoAnswer};
        // Only GatewayPathUnavailable is left here. It exits with PortError, not NoAnswer, as the
        // fault lies in the way to the sensor.
        return {QStringLiteral("gateway-no-path"),
                Cli::tr("The gateway has no path to unit id %1. Check how it routes unit ids "
                        "to its serial ports.")
                    .arg(station),
                PortError};
    }
    if (checks.pass(QStringLiteral("answer"), heard.reply,
                    Cli::tr("station %1 answers through %2").arg(station).arg(options.path)))
        return {QStringLiteral("ok"),
                Cli::tr("The sensor answers: nothing is wrong with the line or these "
                        "settings."),
                Success};
    // Tested before the garbled case, which would otherwise claim these bytes. Four bytes are the
    // least an RTU frame can have: address, function code and two CRC bytes.
    if (protocol::hasValidCrc(heard.other) && heard.other.size() >= 4) {
        // The first byte of an RTU frame is the unit id. The cast matters where char is signed:
        // 0xF7 would read as -9 instead of 247.
        const int other = static_cast<quint8>(heard.other[0]);
        checks.pass(QStringLiteral("other-unit"), false,
                    Cli::tr("a reply comes from unit id %1, not %2").arg(other).arg(station));
        return {QStringLiteral("other-unit"),
                Cli::tr("A reply comes from unit id %1 instead of %2. Use --address %1, or "
                        "check how the server maps unit ids.")
                    .arg(other)
                    .arg(station),
                NoAnswer};
    }
    if (!heard.other.isEmpty()) {
        checks.pass(QStringLiteral("garbled"), false,
                    Cli::tr("%1 bytes arrive that form no valid reply").arg(heard.other.size()));
        return {QStringLiteral("garbled"),
                Cli::tr("Bytes arrive through the server but never form a valid reply. "
                        "Check the server's serial settings (the sensor's baud rate, 8N1) "
                        "and swap the A and B wires."),
                BadReply};
    }
    // Reached only with no reply and no stray bytes. The check is recorded as failed so that the
    // list shows where the diagnosis ended.
    checks.pass(QStringLiteral("silent"), false, Cli::tr("anything at all arrives"));
    return {QStringLiteral("silent"),
            Cli::tr("The connection is made but nothing answers behind it: look at the "
                    "server's serial side. Check its baud rate setting (the sensor's rate, "
                    "8N1), the RS-485 wiring (A to A, B to B) and the station."),
            NoAnswer};
}

} // namespace tlx::cli::doctor
