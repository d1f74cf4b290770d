// read: one reading of temperature, humidity and illuminance.
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "cli/no_arguments.h"
#include "modbus/reply_match.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
#include "protocol/request_builder.h"

#include <QJsonObject>

namespace tlx::cli {

int runRead(const CommandContext& context) {
    using namespace protocol;
    if (!takesNoArguments(context, QStringLiteral("read")))
        return UsageError;
    LineSession session(context.line);
    if (!session.open())
        return PortError;
    const int station = context.line.stations.first();
    const modbus::Outcome outcome =
        session.exchange(protocol::registerRead(station, Temperature, ReadingCount));
    if (outcome.status != modbus::Status::Ok)
        return session.reportFailure(outcome, station);
    const QList<quint16> words = modbus::registerWords(outcome.reply);
    const QString sep = QStringLiteral(".");
    const QString temperature = registerText(Temperature, words[Temperature], sep);
    const QString humidity = registerText(Humidity, words[Humidity], sep);
    const QString illuminance = registerText(Illuminance, words[Illuminance], sep);
    if (context.line.json) {
        const QJsonObject result{{QStringLiteral("station"), station},
                                 {QStringLiteral("temperature"), temperature.toDouble()},
                                 {QStringLiteral("humidity"), humidity.toDouble()},
                                 {QStringLiteral("illuminance"), illuminance.toInt()}};
        printJson(result);
        return Success;
    }
    printResult(QStringLiteral("temperature %1 °C").arg(temperature));
    printResult(QStringLiteral("humidity %1 %RH").arg(humidity));
    printResult(QStringLiteral("illuminance %1").arg(illuminance));
    return Success;
}

} // namespace tlx::cli
