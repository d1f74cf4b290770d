/*
 * Turns a command's line and output options into one LineOptions, or into a message that names the
 * option at fault. readLineOptions starts from the saved comm.set, lets the options override it
 * and resolves the port name to an endpoint. Only then can readTls and readRs485 judge their
 * options, because both ask what kind of endpoint it is. The first refusal ends the reading, so
 * the user sees one message at a time. addLineOptions has to run on the same parser before it
 * processes the arguments, since the readers look the options up by the names declared there.
 */
#include "cli/line_options.h"

#include "app/comm_file.h"
#include "cli/cli_text.h"
#include "cli/station_list.h"
#include "line/tls_client.h"
#include "modbus/line_open.h"

#include <QRegularExpression>

namespace tlx::cli {
namespace {

// Used when comm.set is absent or holds no positive rate; --baud then overrides either.
constexpr int DefaultBaud = 9600;
constexpr int LowestBaud = 50;
constexpr int HighestBaud = 4000000;
constexpr int LongestTimeoutMs = 60000;
constexpr int MostRetries = 10;
constexpr int LongestPauseMs = 60000;

// --rs485 and the options that shape it; a serial port's only.
std::optional<QString> readRs485(const QCommandLineParser& parser, LineOptions& o) {
    // The options that mean nothing alone. Giving one without --rs485 is refused rather than
    // ignored, so a forgotten --rs485 does not pass unnoticed.
    const QStringList shaping{QStringLiteral("rs485-rts"), QStringLiteral("rs485-delay-before"),
                              QStringLiteral("rs485-delay-after")};
    if (!parser.isSet(QStringLiteral("rs485"))) {
        for (const QString& option : shaping)
            if (parser.isSet(option))
                return Cli::tr("--%1 needs --rs485.").arg(option);
        return std::nullopt;
    }
    // This needs o.endpoint and o.path, so readLineOptions must have resolved the port before it
    // calls here.
    if (o.networked())
        return Cli::tr("--rs485 is for a serial port: the server behind %1 switches the RS-485 "
                       "direction itself.")
            .arg(o.path);
    // An option that is not given leaves the default of line::Rs485 in place.
    line::Rs485 rs485;
    if (parser.isSet(QStringLiteral("rs485-rts"))) {
        const QString level = parser.value(QStringLiteral("rs485-rts"));
        // The comparison is case-sensitive: "High" is refused.
        if (level != QLatin1String("high") && level != QLatin1String("low"))
            return Cli::tr("--rs485-rts must be high or low: RTS's level while sending.");
        rs485.rtsOnSend = level == QLatin1String("high");
    }
    const int longest = static_cast<int>(platform::LongestRs485Delay.count());
    // Each option name is paired with the member it fills, so both delays share one check and one
    // message. The pointers refer to the local rs485, which o receives only after every value has
    // passed.
    for (const auto& [option, delay] :
         {std::pair{QStringLiteral("rs485-delay-before"), &rs485.delayBefore},
          std::pair{QStringLiteral("rs485-delay-after"), &rs485.delayAfter}}) {
        if (!parser.isSet(option))
            continue;
        const auto ms = wholeNumber(parser.value(option), 0, longest);
        if (!ms)
            return Cli::tr("--%1 must be a whole number of ms from 0 to %2.")
                .arg(option)
                .arg(longest);
        *delay = std::chrono::milliseconds(*ms);
    }
    o.rs485 = rs485;
    return std::nullopt;
}

// --cert, --key and --ca: an mbaps:// port's alone, over the files its ports/comN entry names.
std::optional<QString> readTls(const QCommandLineParser& parser, LineOptions& o) {
    // Pointers to members let both loops below walk the same three files. The order also decides
    // which missing file is named first: with none given, the message names --cert.
    const std::pair<QString, QString line::TlsFiles::*> files[] = {
        {QStringLiteral("cert"), &line::TlsFiles::certificate},
        {QStringLiteral("key"), &line::TlsFiles::key},
        {QStringLiteral("ca"), &line::TlsFiles::ca}};
    for (const auto& [option, file] : files) {
        if (!parser.isSet(option))
            continue;
        // Judged inside the loop, so that a port without TLS is refused only when one of these
        // options was really given.
        if (!o.endpoint.tls)
            return Cli::tr("--%1 is for an mbaps:// port (Modbus/TCP Security), which %2 is not.")
                .arg(option, o.path);
        (*o.endpoint.tls).*file = parser.value(option);
    }
    // Without TLS there is nothing left to check. With it, all three files must be known by now,
    // each from its option or from the ports/comN entry, which is why this check follows the loop
    // that applies the options.
    if (!o.endpoint.tls)
        return std::nullopt;
    for (const auto& [option, file] : files)
        if (((*o.endpoint.tls).*file).isEmpty())
            return Cli::tr("%1 needs --cert, --key and --ca: the certificate and key this program "
                           "presents, and the CA that issued the server's certificate; --%2 is "
                           "missing.")
                .arg(o.path, option);
    // The configuration is built here only to learn whether it can be; the result is not kept. A
    // file that cannot be used is thus reported as a usage error, with the reason in why, before a
    // connection is tried.
    QString why;
    if (!line::clientTlsConfiguration(*o.endpoint.tls, &why))
        return Cli::tr("--port %1: %2.")
            .arg(o.port, line::lineFailureText(line::LineFailure::TlsSetup, why));
    return std::nullopt;
}

} // namespace

// Matches the text against plain digits before converting it, so "3.7", "1e1" and "-5" yield
// nothing instead of a rounded or partial number. Both bounds are included.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    // Nine digits at most keep the value at 999999999 or below, which fits an int, so toInt cannot
    // overflow. Leading zeros count towards the nine: "007" gives 7, but "0000000010" is refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// The help texts spell out limits and defaults as plain numbers, such as "0 to 10 (default 2)" for
// --retries. They do not follow the constants above or the defaults in LineOptions, so a change
// there needs the same change here. An entry without a value name, such as --json, is a plain
// flag.
void addLineOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("port"),
         Cli::tr("Serial port: COM1 to COM16, a device path, or a /dev/serial/by-id name; or "
                 "rtuovertcp://HOST:PORT (a serial device server), tcp://HOST[:PORT] (a "
                 "Modbus TCP gateway, port 502 by default) or mbaps://HOST[:PORT] (Modbus TCP "
                 "over TLS, port 802 by default, with --cert, --key and --ca) (default: the port "
                 "in the window's comm.set)."),
         QStringLiteral("PORT")},
        {QStringLiteral("cert"),
         Cli::tr("With mbaps://: the certificate this program presents to the server (PEM; the "
                 "chain after it, if any)."),
         QStringLiteral("FILE")},
        {QStringLiteral("key"),
         Cli::tr("With mbaps://: the private key of --cert (PEM, unencrypted)."),
         QStringLiteral("FILE")},
        {QStringLiteral("ca"),
         Cli::tr("With mbaps://: the CA certificates (PEM) that alone may have issued the "
                 "server's certificate, which must also name the host as given (its name, or "
                 "its address as an IP SAN)."),
         QStringLiteral("FILE")},
        {QStringLiteral("baud"),
         Cli::tr("Baud rate (default: the window's comm.set, else 9600). Ignored over the "
                 "network: the server's serial side has its own setting."),
         QStringLiteral("RATE")},
        {QStringLiteral("address"), Cli::tr("Station address of the sensor, 1 to 247 (default 1)."),
         QStringLiteral("N")},
        {QStringLiteral("timeout"),
         Cli::tr("Response time-out in ms (default: from the baud rate, about 120 ms at 9600; "
                 "1000 ms over the network)."),
         QStringLiteral("MS")},
        {QStringLiteral("pause"),
         Cli::tr("Least time in ms from the end of one exchange to the next request, for slow "
                 "gateways and sensors (default: the frame gap on a serial line, 0 over the "
                 "network)."),
         QStringLiteral("MS")},
        {QStringLiteral("trace"),
         Cli::tr("Print every frame sent and received on standard error, with the time in ms "
                 "and the bytes in hex (the MBAP header too over tcp:// and mbaps://).")},
        {QStringLiteral("retries"),
         Cli::tr("Further attempts after a time-out or a bad CRC, 0 to 10 (default 2)."),
         QStringLiteral("N")},
        {QStringLiteral("json"), Cli::tr("Print the result as JSON.")},
        {QStringLiteral("rs485"),
         Cli::tr("Have the serial port's driver switch the RS-485 transceiver by RTS around each "
                 "request (RTS high while sending, no delays), for the RS-485 ports of industrial "
                 "PCs and boards; a port that cannot is refused. Not over the network.")},
        {QStringLiteral("rs485-rts"),
         Cli::tr("With --rs485: RTS's level while sending, high or low (default high)."),
         QStringLiteral("LEVEL")},
        {QStringLiteral("rs485-delay-before"),
         Cli::tr("With --rs485: ms from switching RTS to the first bit, 0 to 100 (default 0)."),
         QStringLiteral("MS")},
        {QStringLiteral("rs485-delay-after"),
         Cli::tr("With --rs485: ms from the last bit to switching RTS back, 0 to 100 (default "
                 "0)."),
         QStringLiteral("MS")},
    });
}

// A refusal returns empty options with the message, a success the options with an empty message.
// The order matters: port, endpoint and TLS files first, the RS-485 options after them.
Checked<LineOptions> readLineOptions(const QCommandLineParser& parser, const QString& settingsDir,
                                     bool manyStations) {
    LineOptions o;
    const auto saved = readCommFile(commFilePath(settingsDir));
    if (saved && saved->CommRate > 0)
        o.baud = saved->CommRate;
    else
        o.baud = DefaultBaud;
    // A CommNum of 3 becomes "COM3", which endpointFor resolves below just like a name typed after
    // --port.
    if (saved && saved->CommNum > 0)
        o.port = QStringLiteral("COM%1").arg(saved->CommNum);

    if (parser.isSet(QStringLiteral("port")))
        o.port = parser.value(QStringLiteral("port"));
    // An empty value given to --port ends here too, as it has already replaced the saved port.
    if (o.port.isEmpty())
        return {{},
                Cli::tr("No port given: name one with --port (list them with: tlx3097-cli "
                        "ports).")};
    // A ports/comN entry may hold a URL.
    const line::EndpointParse parsed = modbus::endpointFor(o.port, settingsDir);
    if (!parsed.endpoint)
        return {{}, Cli::tr("--port %1: %2.").arg(o.port, line::endpointErrorText(parsed.error))};
    o.endpoint = *parsed.endpoint;
    // Built from the endpoint rather than from the typed text, so messages can show what the name
    // led to.
    o.path = line::endpointUrl(o.endpoint);
    if (const auto refused = readTls(parser, o))
        return {{}, *refused};

    // The range is checked for a network port as well, although the rate has no effect there.
    if (parser.isSet(QStringLiteral("baud"))) {
        const auto baud =
            wholeNumber(parser.value(QStringLiteral("baud")), LowestBaud, HighestBaud);
        if (!baud)
            return {{},
                    Cli::tr("--baud must be a whole number from %1 to %2, such as 9600.")
                        .arg(LowestBaud)
                        .arg(HighestBaud)};
        o.baud = *baud;
    }
    // Without the option, the single station 1 from LineOptions stays.
    if (parser.isSet(QStringLiteral("address"))) {
        const auto stations = parseStationList(parser.value(QStringLiteral("address")));
        if (!stations)
            return {{},
                    manyStations ? Cli::tr("--address must be stations from 1 to 247, such as 1 or "
                                           "1,2,5-8, each once.")
                                 : Cli::tr("--address must be one station from 1 to 247.")};
        // "1,2" is a valid list, yet a command for one sensor must not quietly take its first
        // station, so it is refused here.
        if (!manyStations && stations->size() != 1)
            return {{}, Cli::tr("--address must be one station from 1 to 247.")};
        o.stations = *stations;
    }
    // Zero is refused, unlike for --pause, as it would leave no time for an answer. Without the
    // option the value stays unset, which is how the master is told to use its own default.
    if (parser.isSet(QStringLiteral("timeout"))) {
        const auto ms = wholeNumber(parser.value(QStringLiteral("timeout")), 1, LongestTimeoutMs);
        if (!ms)
            return {{},
                    Cli::tr("--timeout must be a whole number of ms from 1 to %1.")
                        .arg(LongestTimeoutMs)};
        o.timeout = std::chrono::milliseconds(*ms);
    }
    if (parser.isSet(QStringLiteral("retries"))) {
        const auto retries = wholeNumber(parser.value(QStringLiteral("retries")), 0, MostRetries);
        if (!retries)
            return {{}, Cli::tr("--retries must be a whole number from 0 to %1.").arg(MostRetries)};
        o.retries = *retries;
    }
    // Zero is a real choice and differs from leaving the option out: unset means the default gap,
    // 0 asks for no extra wait.
    if (parser.isSet(QStringLiteral("pause"))) {
        const auto ms = wholeNumber(parser.value(QStringLiteral("pause")), 0, LongestPauseMs);
        if (!ms)
            return {
                {},
                Cli::tr("--pause must be a whole number of ms from 0 to %1.").arg(LongestPauseMs)};
        o.pause = std::chrono::milliseconds(*ms);
    }
    if (const auto refused = readRs485(parser, o))
        return {{}, *refused};
    o.trace = parser.isSet(QStringLiteral("trace"));
    o.json = parser.isSet(QStringLiteral("json"));
    return {o, {}};
}

} // namespace tlx::cli
