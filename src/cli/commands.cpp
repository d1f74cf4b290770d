/*
 * Builds the table of the program's commands, tying each name to its help text, its handler and
 * the traits that tell how to treat its command line. The entries hold plain function pointers:
 * addOptions puts a command's own options on a parser, and run takes the parsed line as a
 * CommandContext and returns an int. Nothing is parsed or run here. The option hook of calibrate
 * is declared in calibration_options.h, not in command.h with the others.
 */
#include "cli/calibration_options.h"
#include "cli/cli_text.h"
#include "cli/command.h"

namespace tlx::cli {

// The list is built anew at each call and Cli::tr translates at that moment, so a translator must
// be installed beforehand for its texts to appear.
QList<Command> commands() {
    // Entries are filled by position: after the three texts come talksToSensor, manyStations,
    // addOptions, run and takesArguments. Swapping the two adjacent bools would still compile. A
    // null addOptions means no options to add, so test it before calling. Leaving out the last
    // field keeps it false; params and address set it because their set form has positional
    // arguments.
    return {
        {QStringLiteral("ports"), QStringLiteral("ports"),
         Cli::tr("List the serial devices present, the COMn entry that reaches each, and whether "
                 "you can open it now."),
         false, false, nullptr, runPorts},
        {QStringLiteral("read"), QStringLiteral("read"),
         Cli::tr("Read the temperature (°C), humidity (%RH) and illuminance once."), true, false,
         nullptr, runRead},
        {QStringLiteral("log"), QStringLiteral("log"),
         Cli::tr("Poll the readings and write them as CSV rows (time, station, temperature, "
                 "humidity, status), until --count, --duration or Ctrl+C. Several stations "
                 "(--address 1,2,5-8) are polled in turn."),
         true, true, addLogOptions, runLog},
        {QStringLiteral("params"), QStringLiteral("params [set NAME VALUE]"),
         Cli::tr("Read the four calibration parameters, or write one and read it back. NAME is "
                 "temperature-offset, humidity-offset, light-offset or light-scaling. Put -- "
                 "before a negative VALUE if it is not the last argument."),
         true, false, nullptr, runParams, true},
        {QStringLiteral("address"), QStringLiteral("address [set NEW --from OLD]"),
         Cli::tr("Read the sensor's address (this works only with one sensor on the line), or "
                 "give the sensor at OLD the address NEW (1 to 35) and check that it answers "
                 "there."),
         true, false, addAddressOptions, runAddress, true},
        {QStringLiteral("scan"), QStringLiteral("scan [--range 1-35]"),
         Cli::tr("Find the sensors on the line: at each baud rate (4800, 9600, 14400, 19200, or "
                 "--baud), the address read, then a read at each station of --range. One try "
                 "each unless --retries is given."),
         true, false, addScanOptions, runScan},
        {QStringLiteral("doctor"), QStringLiteral("doctor"),
         Cli::tr("Find out why the sensor does not answer: checks of the port, the line and the "
                 "settings, then what to do."),
         true, false, nullptr, runDoctor},
        {QStringLiteral("calibrate"), QStringLiteral("calibrate --temperature REF --humidity REF"),
         Cli::tr("Bring the readings to a reference instrument's: waits for settled readings, "
                 "writes the offsets, reads them back and shows the difference left. Either "
                 "reference may be given alone."),
         true, false, addCalibrationOptions, runCalibrate},
        {QStringLiteral("commission"),
         QStringLiteral("commission --addresses 2-20 --record FILE.csv [--once]"),
         Cli::tr("Give a batch of sensors their addresses, one sensor at a time: waits for it, "
                 "writes the next free address of the plan, checks it there, calibrates it when "
                 "references are given, and appends a row to the record."),
         true, false, addCommissionOptions, runCommission},
    };
}

} // namespace tlx::cli
