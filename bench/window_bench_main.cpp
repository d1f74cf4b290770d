// The tool's window over the simulated sensor, measured from inside its own process.
#include "bench_window.h"
#include "report.h"
#include "window_runs.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace tlx::bench;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    setUpApplicationFonts();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs the tool's window on the port COM1 of a program folder (comm.set, ports/com1) and "
        "prints its figures as \"key value\" lines.");
    parser.addHelpOption();
    parser.addPositionalArgument("mode", "roundtrip, poll or idle");
    const QCommandLineOption dir("dir", "Program folder with comm.set and ports/com1.", "path");
    const QCommandLineOption count("count", "Round trips (default 2000).", "n", "2000");
    const QCommandLineOption ms("ms", "Duration of polling or idling in ms (default 60000).", "ms",
                                "60000");
    const QCommandLineOption interval("interval", "Loop interval in ms (default 50).", "ms", "50");
    parser.addOptions({dir, count, ms, interval});
    // Handles --help and unknown options itself by ending the program.
    parser.process(app);
    const QString mode = parser.positionalArguments().value(0);
    // A missing mode reads as an empty string and so fails all three comparisons. showHelp(2)
    // prints the usage and exits with status 2, so the code below can rely on a known mode and a
    // given folder.
    if (!parser.isSet(dir) || (mode != "roundtrip" && mode != "poll" && mode != "idle"))
        parser.showHelp(2);

    BenchWindow bench(parser.value(dir));
    // Without an open port no run could measure anything, so the program stops here before
    // printing any figure.
    if (!bench.port.PortOpen()) {
        std::fprintf(stderr, "COM1 of %s did not open\n", qPrintable(parser.value(dir)));
        return 1;
    }
    // The first paint and the port's start-up events come before any measurement.
    runEventLoopFor(200);

    // Each mode reads only its own options: --count for round trips, --ms for polling and idling,
    // --interval for polling alone.
    if (mode == "roundtrip")
        runRoundTrips(bench, parser.value(count).toInt());
    else if (mode == "poll")
        runPolling(bench, parser.value(ms).toInt(), parser.value(interval).toInt());
    else
        runIdle(bench, parser.value(ms).toInt());
    // Reported last, so the count covers the run as well as the start-up.
    report("message_boxes", bench.boxes.shown, 0);
    return 0;
}
