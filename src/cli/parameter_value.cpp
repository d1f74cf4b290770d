/*
 * Formats calibration values and their limits for printing; the row selects both the scaling and
 * the number of decimals.
 */
#include "cli/parameter_value.h"

#include "cli/cli_text.h"
#include "protocol/protocol.h"
#include "sensor/values.h"

namespace tlx::cli {

QString parameterValueText(int row, quint16 word) {
    return QString::number(sensor::parameterValue(row, word), 'f',
                           protocol::parameterDecimals(row));
}

QString heldRange(int row) {
    // The other rows, the offsets, share the second range.
    if (row == protocol::LightScalingRow)
        return Cli::tr("from 0 to 5");
    return Cli::tr("from -327.67 to 327.68");
}

} // namespace tlx::cli
