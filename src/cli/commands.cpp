#include "cli/cli_text.h"
#include "cli/command.h"

namespace tlx::cli {

QList<Command> commands() {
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
         true, false, nullptr, runParams},
        {QStringLiteral("address"), QStringLiteral("address [set NEW --from OLD]"),
         Cli::tr("Read the sensor's address (this works only with one sensor on the line), or "
                 "give the sensor at OLD the address NEW (1 to 35) and check that it answers "
                 "there."),
         true, false, addAddressOptions, runAddress},
    };
}

} // namespace tlx::cli
