// read: one reading of temperature, humidity and illuminance.
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "sensor/operations.h"

#include <QJsonObject>

namespace tlx::cli {

// Takes one reading from the first station in the line options and prints it as three lines or one
// JSON object.
int runRead(const CommandContext& context) {
    LineSession session(context.line);
    if (!session.open())
        return PortError;
    const int station = context.line.stations.first();
    const auto read = sensor::read(session.transact(), station);
    // Returns before any printing, so a failed read leaves no partial result on standard output.
    if (!read.ok())
        return session.reportFailure(read.outcome, station);
    const sensor::Reading& r = read.value;
    // JSON carries the values as numbers, while the lines below use the fixed-decimals text.
    if (context.line.json) {
        // Temperature and humidity are held in hundredths and are converted here; illuminance is
        // passed on as it is.
        const QJsonObject result{
            {QStringLiteral("station"), station},
            {QStringLiteral("temperature"), sensor::fromHundredths(r.temperature)},
            {QStringLiteral("humidity"), sensor::fromHundredths(r.humidity)},
            {QStringLiteral("illuminance"), r.illuminance}};
        printJson(result);
        return Success;
    }
    printResult(QStringLiteral("temperature %1 °C").arg(sensor::hundredthsText(r.temperature)));
    // The "%R" is not a place marker, since no digit follows the percent sign, so arg leaves "%RH"
    // intact.
    printResult(QStringLiteral("humidity %1 %RH").arg(sensor::hundredthsText(r.humidity)));
    printResult(QStringLiteral("illuminance %1").arg(r.illuminance));
    return Success;
}

} // namespace tlx::cli
