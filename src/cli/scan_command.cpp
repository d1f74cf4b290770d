// scan: every baud rate and station, to find the sensors on a line.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/progress_bar.h"
#include "cli/reading_text.h"
#include "cli/station_list.h"
#include "modbus/line_timing.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"
#include "sensor/operations.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace tlx::cli {
namespace {

const QString Range = QStringLiteral("range");
const QString DefaultRange = QStringLiteral("1-35");

// A baud of 0 marks a find over the network, where the rate is not known here; printTable then
// writes null or "-" in its place.
struct Found {
    int baud = 0;
    int station = 0;
    sensor::Reading readings;
};

// Filled once by runScan and read by both worstScan and Scan, so the announced limit and the loop
// cover the same tries.
struct ScanPlan {
    QList<int> bauds; // over the network one pass, at the server's rate
    QList<int> stations;
    int retries = 0;
    bool addressRead = true; // a serial line only: a gateway routes by unit id
};

// The longest one try can take: every attempt waits out its time-out, an RTU line is then held
// as long again for a late reply, and the pause comes before the next.
std::chrono::milliseconds worstTry(const LineOptions& line, int baud, int replyLength,
                                   int retries) {
    // With a time-out of 100 ms, a gap of 4 ms and 2 retries, a serial line gives (2 * 100 + 4) *
    // 3 = 612 ms and Modbus TCP (100 + 4) * 3 = 312 ms.
    const line::WireTiming wire = line::timingFor(line.endpoint, baud);
    const auto timeout =
        modbus::responseTimeout(wire, protocol::RequestLength, replyLength, line.timeout);
    // A pause given by the user replaces the computed gap. Rounding goes up, so a gap of 1750 µs
    // counts as 2 ms and the total stays an upper bound.
    const auto gap = std::chrono::ceil<std::chrono::milliseconds>(
        line.pause ? std::chrono::microseconds(*line.pause) : wire.gap);
    const int held = line.endpoint.transport == line::Transport::ModbusTcp ? 1 : 2;
    return (held * timeout + gap) * (retries + 1);
}

// Sums one address read, where the plan has it, and one readings read per listed station, for each
// baud rate. Time-outs depend on the rate, so one try cannot simply be multiplied by the number of
// rates. A station learned from an address read is not included.
std::chrono::milliseconds worstScan(const LineOptions& line, const ScanPlan& plan) {
    std::chrono::milliseconds total{0};
    for (int baud : plan.bauds)
        total +=
            (plan.addressRead ? worstTry(line, baud, protocol::AddressReplyLength, plan.retries)
                              : std::chrono::milliseconds(0)) +
            worstTry(line, baud, protocol::registerReadReplyLength(protocol::ReadingCount),
                     plan.retries) *
                plan.stations.size();
    return total;
}

QString bauds(const QList<int>& list) {
    QStringList texts;
    for (int baud : list)
        texts << QString::number(baud);
    return texts.join(QStringLiteral(", "));
}

// JSON output is one object even when nothing was found, while the text form then prints nothing.
// The error text comes from lastMessage(), so the message that explains exitCode has to be printed
// before this is called.
void printTable(const QList<Found>& found, bool json, bool complete, int exitCode) {
    if (json) {
        QJsonArray list;
        for (const Found& f : found)
            list.append(QJsonObject{
                {QStringLiteral("baud"), f.baud > 0 ? QJsonValue(f.baud) : QJsonValue()},
                {QStringLiteral("station"), f.station},
                {QStringLiteral("temperature"), sensor::fromHundredths(f.readings.temperature)},
                {QStringLiteral("humidity"), sensor::fromHundredths(f.readings.humidity)}});
        QJsonObject result{{QStringLiteral("found"), list}, {QStringLiteral("complete"), complete}};
        if (exitCode != Success) {
            result.insert(QStringLiteral("error"), lastMessage());
            result.insert(QStringLiteral("exit"), exitCode);
        }
        printJson(result);
        return;
    }
    if (found.isEmpty())
        return;
    printResult(QStringLiteral("baud\tstation\treading"));
    for (const Found& f : found)
        printResult(QStringLiteral("%1\t%2\t%3 °C, %4 %RH")
                        .arg(f.baud > 0 ? QString::number(f.baud) : QStringLiteral("-"))
                        .arg(f.station)
                        .arg(sensor::hundredthsText(f.readings.temperature),
                             sensor::hundredthsText(f.readings.humidity)));
}

// Runs the plan: for each baud rate it opens a session, asks a lone sensor for its address where
// that is possible, then reads each station. It keeps references to the line options and the plan,
// so both must outlive it.
class Scan {
public:
    Scan(const LineOptions& line, const ScanPlan& plan) : line_(line), plan_(plan) {}

    // Exit code; found_ holds what answered, stopped() whether a signal cut it short.
    int run() {
        // The bar's total is in milliseconds, the unit done is counted in below.
        ProgressBar bar(static_cast<int>(worstScan(line_, plan_).count()));
        // Progress counts each try by its longest duration, so that the time left holds when
        // the baud rates' time-outs differ.
        int done = 0;
        for (int baud : plan_.bauds) {
            // A copy per pass: the rate and retries change here while line_ stays as the caller
            // gave it. The network's rate of 0 leaves the baud option alone.
            LineOptions options = line_;
            if (baud > 0)
                options.baud = baud;
            options.retries = plan_.retries;
            const auto addressTry = static_cast<int>(
                worstTry(line_, baud, protocol::AddressReplyLength, plan_.retries).count());
            const auto dataTry = static_cast<int>(
                worstTry(line_, baud, protocol::registerReadReplyLength(protocol::ReadingCount),
                         plan_.retries)
                    .count());
            // The rate is among the options a session is built from, so each pass makes its own,
            // and it is destroyed before the next pass starts.
            LineSession session(options);
            // A failed open ends the whole scan, but found_ keeps the finds of earlier passes and
            // runScan still prints them.
            if (!session.open()) {
                bar.clear();
                return PortError;
            }
            // Starting as NoAnswer lets a plan without an address read pass both status checks
            // below and go straight to the listed stations.
            modbus::Outcome own{modbus::Status::NoAnswer, {}, 0, 0};
            if (plan_.addressRead) {
                bar.show(done, Cli::tr("%1 baud, address read").arg(baud));
                own = session.exchange(protocol::addressRead());
                done += addressTry;
            }
            QList<int> stations = plan_.stations;
            // A sensor alone on the line names itself; read it even outside the range.
            if (own.status == modbus::Status::Ok) {
                // The station is the reply's fourth byte; the cast keeps it within 0 to 255.
                const int station = static_cast<quint8>(own.reply[3]);
                // A station already listed keeps its place, so it is read once. Another is put
                // first, and the listed ones are still tried after it.
                if (!stations.contains(station))
                    stations.prepend(station);
            }
            for (int station : stations) {
                // Checked before each station, so a stop request starts no further read and what
                // was found so far is kept.
                if (stopped() || own.status == modbus::Status::PortLost)
                    break;
                bar.show(done, baud > 0 ? Cli::tr("%1 baud, station %2").arg(baud).arg(station)
                                        : Cli::tr("station %1").arg(station));
                const auto read = sensor::read(session.transact(), station);
                const modbus::Outcome& outcome = read.outcome;
                // A station added from the address read has no share in the bar's total. With
                // range 1-35 and a sensor at 40, counting it would push done past the end.
                done += plan_.stations.contains(station) ? dataTry : 0;
                // An outcome that is not ok only means no entry in the table; the scan goes on
                // unless the port itself is lost.
                if (read.ok())
                    found_.append({baud, station, read.value});
                if (outcome.status == modbus::Status::PortLost) {
                    bar.clear();
                    return session.reportFailure(outcome, station);
                }
            }
            // The break above leaves only the station loop; this one ends the baud rates too.
            if (stopped())
                break;
        }
        bar.clear();
        // Success also covers an empty or stopped scan. runScan tells these apart through found()
        // and stopped() and picks the exit code.
        return Success;
    }

    const QList<Found>& found() const { return found_; }
    bool stopped() const { return platform::stopRequested(); }

private:
    const LineOptions& line_;
    const ScanPlan& plan_;
    QList<Found> found_;
};

} // namespace

void addScanOptions(QCommandLineParser& parser) {
    parser.addOption({Range, Cli::tr("Stations to try, such as 1-35 (the default) or 1-247."),
                      QStringLiteral("LIST")});
}

// Checks the range, builds the plan, announces the longest duration, scans, and then prints the
// message before the table, because the JSON form repeats that message.
int runScan(const CommandContext& context) {
    const auto stations =
        parseStationList(context.parser.isSet(Range) ? context.parser.value(Range) : DefaultRange);
    // Refused before a session is opened, so a mistyped range sends nothing on the line.
    if (!stations) {
        printMessage(Cli::tr("--range must be stations from 1 to 247, such as 1-35 or 1,7,30."));
        return UsageError;
    }
    ScanPlan plan;
    plan.stations = *stations;
    if (context.line.networked()) {
        // The baud rate is the server's setting: stations only.
        plan.bauds = {0};
        plan.addressRead = false;
    } else if (context.parser.isSet(QStringLiteral("baud"))) {
        plan.bauds = {context.line.baud};
    } else {
        plan.bauds = QList<int>(protocol::BaudRates.begin(), protocol::BaudRates.end());
    }
    // One try each unless asked: a scan meets mostly silent stations.
    if (context.parser.isSet(QStringLiteral("retries")))
        plan.retries = context.line.retries;
    const auto worst = worstScan(context.line, plan);
    // Rounded up to whole seconds: 1200 ms is announced as 2 s, so "at most" holds.
    const double seconds = std::ceil(static_cast<double>(worst.count()) / 1000.0);
    // The serial count of tries includes the address read: 3 rates with 35 stations give 3 * (1 +
    // 35) = 108. Retries lengthen the seconds but not this count.
    if (context.line.networked())
        printMessage(Cli::tr("Scanning %1, %2 stations: at most %3 s. Ctrl+C stops and shows "
                             "what was found.")
                         .arg(context.line.port)
                         .arg(plan.stations.size())
                         .arg(seconds));
    else
        printMessage(Cli::tr("Scanning %1 at %2 baud, %3 stations each: %4 tries, at most %5 s. "
                             "Ctrl+C stops and shows what was found.")
                         .arg(context.line.port, bauds(plan.bauds))
                         .arg(plan.stations.size())
                         .arg(plan.bauds.size() * (1 + plan.stations.size()))
                         .arg(seconds));
    Scan scan(context.line, plan);
    int code = scan.run();
    // Only a Success is reworded: a port failure keeps its own code even if a stop was requested
    // as well.
    if (code == Success && scan.stopped()) {
        // A scan cut short proves nothing about the stations it did not reach.
        printMessage(Cli::tr("Stopped by %1 before the end: the table shows what answered so "
                             "far.")
                         .arg(platform::SignalWatch::instance()->signalName()));
        code = Interrupted;
    } else if (code == Success && scan.found().isEmpty()) {
        printMessage(Cli::tr("No sensor answered. Find out why with: tlx3097-cli doctor --port %1")
                         .arg(context.line.port));
        code = NoAnswer;
    }
    // Printed on failure too, so finds made before a port error are not lost; complete is then
    // false.
    printTable(scan.found(), context.line.json, !scan.stopped() && code != PortError, code);
    return code;
}

} // namespace tlx::cli
