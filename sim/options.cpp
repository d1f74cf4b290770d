/*
 * Turns the command line into SimOptions, or into a message and an exit code when the simulator
 * should not start. Qt splits the arguments, then one Checker reads the numbers, keeping the first
 * error and carrying on with fallbacks. Rules that span several options run after the values they
 * compare have been read. The result carries options only if no error was recorded, so a fallback
 * used in place of a bad value does not reach the simulator.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace tlx::sim {
namespace {

// Differs from the 1 that main() returns when a port or the terminal cannot be opened, so a script
// can tell the two apart.
constexpr int UsageError = 2;

// Remembers only the first complaint, so callers can read one option after another without testing
// in between. It refers to the parser, which must outlive it.
struct Checker {
    const QCommandLineParser& parser;
    QString error;

    // Returns the fallback if the option is absent or bad. The fallback itself is not checked
    // against low and high, so a caller can pass one outside the range to stand for "not given".
    double number(const QString& name, double fallback, double low, double high) {
        if (!parser.isSet(name))
            return fallback;
        bool ok = false;
        const double v = parser.value(name).toDouble(&ok);
        if (!ok || v < low || v > high) {
            if (error.isEmpty())
                error = QStringLiteral("--%1 must be a number from %2 to %3")
                            .arg(name)
                            .arg(low)
                            .arg(high);
            return fallback;
        }
        return v;
    }

    // Same contract as number(). toInt() also refuses 2.5 and anything too large for an int, which
    // gives the same message as a value out of range.
    int whole(const QString& name, int fallback, int low, int high) {
        if (!parser.isSet(name))
            return fallback;
        bool ok = false;
        const int v = parser.value(name).toInt(&ok);
        if (!ok || v < low || v > high) {
            if (error.isEmpty())
                error = QStringLiteral("--%1 must be a whole number from %2 to %3")
                            .arg(name)
                            .arg(low)
                            .arg(high);
            return fallback;
        }
        return v;
    }
};

// "1,7,30,12@19200": stations, each with its own baud rate after @ when it has one. "none": no
// sensor at all.
std::optional<QList<SensorSpec>> parseSensors(const QString& text, int baud) {
    // An empty list is a valid result and differs from nullopt, which means the text could not be
    // read.
    if (text == QLatin1String("none"))
        return QList<SensorSpec>{};
    // The digit limits keep both numbers within int, so the conversions below cannot overflow: the
    // largest are 999 and 9999999.
    static const QRegularExpression item(QStringLiteral("^([0-9]{1,3})(?:@([0-9]{1,7}))?$"));
    QList<SensorSpec> sensors;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const auto match = item.match(part);
        // Empty parts fail here too, so "1,,7", a trailing comma and an empty text are all
        // refused, as are spaces.
        if (!match.hasMatch())
            return std::nullopt;
        const int station = match.captured(1).toInt();
        // With a baud of 9600, "7,12@19200" gives station 7 at 9600 and station 12 at 19200.
        // "12@0" gives 0, so that sensor takes any rate whatever the common one is.
        const int own = match.captured(2).isEmpty() ? baud : match.captured(2).toInt();
        if (station < 1 || station > 247 || own < 0)
            return std::nullopt;
        sensors.append({station, own});
    }
    return sensors;
}

// "1,3": stations from 1 to 247.
std::optional<QList<int>> parseStationList(const QString& text) {
    QList<int> stations;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int station = part.toInt(&ok);
        // An empty part does not convert, so an empty text or a stray comma makes the whole list
        // invalid.
        if (!ok || station < 1 || station > 247)
            return std::nullopt;
        stations.append(station);
    }
    return stations;
}

// Naming the value is what makes Qt expect one after the option; the plain switches in the list
// below have no such name.
QCommandLineOption valued(const QString& name, const QString& description, const QString& value) {
    return QCommandLineOption(name, description, value);
}

} // namespace

// Prints nothing and does not exit; main() does both from the result. Adding an option takes an
// entry in the list below and a line further down that reads it, under the same name.
ParsedOptions parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated TLX3097 sensor: a Modbus RTU slave on a pseudo-terminal.\n"
        "Prints the device path as its first line, then answers until SIGTERM or SIGINT.\n"
        "With --listen-tcp or --listen-rtuovertcp it is reached over TCP instead, as through "
        "a Modbus TCP gateway or a serial device server, and prints each URL on a line of its "
        "own. Several clients may connect; one request is answered at a time.\n"
        "SIGUSR1 replaces the sensors by new ones as they started, as when the next sensor is "
        "connected. With --mute-on-usr2, SIGUSR2 silences the listed stations or lets them "
        "answer again; each change is printed as a line.");
    // Declared by hand because parse() gives help no special treatment, whereas process() would
    // print and exit by itself.
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    parser.addOptions({
        valued("address", "Station address, 1 to 247 (default 1).", "N"),
        valued("temperature", "Starting temperature in °C (default 25.00).", "T"),
        valued("humidity", "Starting humidity in %Rh (default 60.00).", "H"),
        valued("illuminance", "Illuminance register, 0 to 65535 (default 100).", "L"),
        {"live", "Let temperature and humidity drift slowly."},
        valued("baud", "Delay replies by their wire time at this baud rate.", "N"),
        valued("turnaround", "Extra reply delay in ms (default 0, 2 with --baud).", "MS"),
        valued("adapter-latency",
               "Deliver a reply's bytes only at the next multiple of MS ms after they are "
               "complete, as a USB adapter with that latency timer does.",
               "MS"),
        valued("seed", "Seed of the random faults and drift (default 1).", "S"),
        valued("drop", "Percent of replies never sent.", "P"),
        valued("corrupt", "Percent of replies with one byte flipped.", "P"),
        valued("late", "Percent of replies sent late.", "P"),
        valued("late-ms", "How late a late reply comes, in ms (default 500).", "MS"),
        {"split", "Write replies one byte at a time with 1 ms gaps."},
        valued("noise-every", "Send a burst of random bytes every MS ms.", "MS"),
        valued("noise-bytes", "Bytes in a noise burst (default 4).", "N"),
        valued("link", "Make PATH a symlink to the device; removed at exit.", "PATH"),
        {"forget-writes", "Acknowledge calibration writes but keep the old values."},
        {"forget-address", "Acknowledge an address change but keep the old address."},
        valued("stations",
               "Several sensors on the line, each with its own registers, e.g. 1,7,30,12@19200 "
               "(a sensor's own baud rate after @), or none. The address read is answered only "
               "by a sensor alone on the line.",
               "LIST"),
        valued("sensor-baud",
               "The sensors' baud rate: a request at another rate (the rate the program set on "
               "the device) is answered with noise. Default: any rate.",
               "N"),
        {"echo", "Echo every request back at once, as an adapter without echo suppression."},
        valued("noise-ahead", "Random bytes written ahead of every reply, in the same write.", "N"),
        {"merge", "Hold each reply back and send it together with the next one, in one write."},
        valued("listen-tcp",
               "Answer Modbus TCP on this TCP port (0: any free one), as a gateway with the "
               "sensors on its serial side: a reply that does not come or fails its CRC there "
               "is answered with exception 0x0B. --baud is then the gateway's serial rate.",
               "PORT"),
        valued("listen-rtuovertcp",
               "Answer RTU frames in a TCP stream on this port (0: any free one), as a serial "
               "device server.",
               "PORT"),
        valued("bind", "The address to listen on (default 127.0.0.1).", "ADDRESS"),
        valued("close-after",
               "Close a connection after it made N requests, as a gateway's idle time-out does.",
               "N"),
        valued("write-ack",
               "Apply every write but drop its acknowledgement, or corrupt one of its bytes: "
               "drop or corrupt.",
               "FAULT"),
        valued("mute-on-usr2",
               "Stations that each SIGUSR2 silences (they answer nothing at all) or lets answer "
               "again, e.g. 1,3.",
               "LIST"),
    });

    // Starts without options and with exit code 0, which is just what the help case returns;
    // main() then prints to stdout instead of stderr.
    ParsedOptions result;
    if (!parser.parse(arguments)) {
        result.message = parser.errorText() + "\n\n" + parser.helpText();
        result.exitCode = UsageError;
        return result;
    }
    // Tested before the positional arguments, so --help still works next to a stray word.
    if (parser.isSet(help)) {
        result.message = parser.helpText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.message = "Unexpected argument: " + parser.positionalArguments().first();
        result.exitCode = UsageError;
        return result;
    }

    Checker check{parser, {}};
    SimOptions o;
    o.address = check.whole("address", o.address, 1, 247);
    // The range of a signed 16-bit register in hundredths: -32768 to 32767.
    o.temperature = check.number("temperature", o.temperature, -327.68, 327.67);
    o.humidity = check.number("humidity", o.humidity, 0, 100);
    o.illuminance = check.whole("illuminance", o.illuminance, 0, 65535);
    o.live = parser.isSet("live");
    // The fallback 0 lies outside the accepted range on purpose: it means that no rate was given,
    // while an explicit --baud 0 is an error. The adapter latency, noise interval, noise ahead,
    // close-after and sensor baud below work the same way.
    o.baud = check.whole("baud", o.baud, 1, 4000000);
    // Needs o.baud, so --baud has to be read first. An explicit --turnaround wins in either case,
    // even with 0.
    const int defaultTurnaround = o.baud > 0 ? 2 : 0;
    o.turnaround =
        std::chrono::milliseconds(check.whole("turnaround", defaultTurnaround, 0, 60000));
    o.adapterLatency = std::chrono::milliseconds(check.whole("adapter-latency", 0, 1, 1000));
    // The upper limit is the largest int, since the value is read as one before it becomes
    // unsigned.
    o.seed = static_cast<unsigned>(check.whole("seed", 1, 0, 2147483647));
    o.faults.drop = check.number("drop", 0, 0, 100);
    o.faults.corrupt = check.number("corrupt", 0, 0, 100);
    o.faults.late = check.number("late", 0, 0, 100);
    o.faults.lateBy = std::chrono::milliseconds(check.whole("late-ms", 500, 0, 60000));
    o.split = parser.isSet("split");
    o.noiseEvery = std::chrono::milliseconds(check.whole("noise-every", 0, 1, 3600000));
    o.noiseBytes = check.whole("noise-bytes", o.noiseBytes, 1, 65536);
    o.link = parser.value("link");
    o.forgetWrites = parser.isSet("forget-writes");
    o.forgetAddress = parser.isSet("forget-address");
    o.echo = parser.isSet("echo");
    o.noiseAhead = check.whole("noise-ahead", 0, 1, 256);
    o.merge = parser.isSet("merge");
    // Here 0 is a real choice, any free port, so -1 has to stand for "do not listen"; listening()
    // tests for 0 or more.
    o.listenTcp = check.whole("listen-tcp", -1, 0, 65535);
    o.listenRtuOverTcp = check.whole("listen-rtuovertcp", -1, 0, 65535);
    // Read only when set, because value() would return an empty string and wipe out the default
    // address.
    if (parser.isSet("bind"))
        o.bind = parser.value("bind");
    o.closeAfter = check.whole("close-after", 0, 1, 1000000000);
    // From here on a new message is set only while there is none, so an earlier complaint about a
    // single value is not replaced by a later one.
    if (check.error.isEmpty() && o.listening() && !o.link.isEmpty())
        check.error = "--link names a pseudo-terminal: there is none with --listen-tcp or "
                      "--listen-rtuovertcp";
    if (check.error.isEmpty() && !o.listening() &&
        (parser.isSet("bind") || parser.isSet("close-after")))
        check.error = "--bind and --close-after need --listen-tcp or --listen-rtuovertcp";
    // Two zeros are allowed, since the system then picks a different port for each; only an equal
    // fixed number is a conflict.
    if (check.error.isEmpty() && o.listenTcp > 0 && o.listenTcp == o.listenRtuOverTcp)
        check.error = "--listen-tcp and --listen-rtuovertcp need two ports";
    // Empty when the option is absent, which leaves the acknowledgement as Sent.
    const QString writeAck = parser.value("write-ack");
    if (writeAck == QLatin1String("drop"))
        o.writeAck = SimOptions::WriteAck::Dropped;
    else if (writeAck == QLatin1String("corrupt"))
        o.writeAck = SimOptions::WriteAck::Corrupted;
    else if (!writeAck.isEmpty() && check.error.isEmpty())
        check.error = "--write-ack must be drop or corrupt";
    // Serves the single default sensor and also every entry of --stations that has no rate of its
    // own.
    const int sensorBaud = check.whole("sensor-baud", 0, 1, 4000000);
    // The default of one sensor at --address. A valid --stations replaces the whole list, so the
    // address then adds no sensor to it.
    o.sensors = {{o.address, sensorBaud}};
    if (parser.isSet("stations")) {
        const auto sensors = parseSensors(parser.value("stations"), sensorBaud);
        if (sensors)
            o.sensors = *sensors;
        else if (check.error.isEmpty())
            check.error = "--stations must be stations from 1 to 247, each with an optional @BAUD, "
                          "or none";
    }
    if (parser.isSet("mute-on-usr2")) {
        const auto muted = parseStationList(parser.value("mute-on-usr2"));
        if (muted)
            o.muteOnUsr2 = *muted;
        else if (check.error.isEmpty())
            check.error = "--mute-on-usr2 must be stations from 1 to 247, separated by commas";
    }
    // Leaving options empty is what tells main() to print the message and stop.
    if (!check.error.isEmpty()) {
        result.message = check.error;
        result.exitCode = UsageError;
        return result;
    }
    result.options = o;
    return result;
}

} // namespace tlx::sim
