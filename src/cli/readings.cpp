/*
 * Reads the current values or the offsets of a station through an already open session and hands
 * them back as text. The returned outcome tells the caller whether the output was filled in.
 */
#include "cli/readings.h"

#include "sensor/operations.h"

namespace tlx::cli {
namespace {

// Readings and offsets in hundredths, with "." as the decimal point.
QString hundredthsText(double value) {
    return QString::number(value, 'f', 2);
}

} // namespace

// On failure the caller's readings keep their former content, so the outcome must be checked
// before they are used.
modbus::Outcome readReadings(LineSession& session, int station, Readings& readings) {
    const auto read = sensor::read(session.transact(), station);
    if (read.ok())
        readings = {hundredthsText(read.value.temperature), hundredthsText(read.value.humidity),
                    QString::number(read.value.illuminance)};
    return read.outcome;
}

// Follows the same rule as readReadings: offsets are assigned only when the read was ok.
modbus::Outcome readOffsets(LineSession& session, int station, Offsets& offsets) {
    const auto read = sensor::readOffsets(session.transact(), station);
    if (read.ok())
        offsets = {hundredthsText(read.value.temperature), hundredthsText(read.value.humidity)};
    return read.outcome;
}

} // namespace tlx::cli
