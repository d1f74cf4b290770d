#include "cli/readings.h"

#include "modbus/reply_match.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
#include "protocol/request_builder.h"

namespace tlx::cli {
namespace {

const QString Separator = QStringLiteral(".");

} // namespace

modbus::Outcome readReadings(LineSession& session, int station, Readings& readings) {
    using namespace protocol;
    const modbus::Outcome outcome =
        session.exchange(protocol::registerRead(station, Temperature, ReadingCount));
    if (outcome.status != modbus::Status::Ok)
        return outcome;
    const QList<quint16> words = modbus::registerWords(outcome.reply);
    readings = {registerText(Temperature, words[Temperature], Separator),
                registerText(Humidity, words[Humidity], Separator),
                registerText(Illuminance, words[Illuminance], Separator)};
    return outcome;
}

modbus::Outcome readOffsets(LineSession& session, int station, Offsets& offsets) {
    using namespace protocol;
    const modbus::Outcome outcome =
        session.exchange(protocol::registerRead(station, FirstParameter, 2));
    if (outcome.status != modbus::Status::Ok)
        return outcome;
    const QList<quint16> words = modbus::registerWords(outcome.reply);
    offsets = {parameterText(0, words[0], Separator), parameterText(1, words[1], Separator)};
    return outcome;
}

} // namespace tlx::cli
