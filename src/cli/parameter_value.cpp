#include "cli/parameter_value.h"

#include "cli/cli_text.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"

#include <cmath>

namespace tlx::cli {
namespace {

constexpr int LightScalingRow = protocol::LightScaling - protocol::FirstParameter;

double resolution(int row) {
    return row == LightScalingRow ? 0.0001 : 0.01;
}

} // namespace

double parameterValue(int row, quint16 word) {
    return parameterText(row, word, QStringLiteral(".")).toDouble();
}

bool readsBackAs(int row, quint16 word, double value) {
    // Half a step of the register, and a little for the value's own rounding to binary.
    return std::abs(parameterValue(row, word) - value) <= resolution(row) * 0.5000001;
}

QString heldRange(int row) {
    if (row == LightScalingRow)
        return Cli::tr("from 0 to 5");
    return Cli::tr("from -327.67 to 327.68");
}

} // namespace tlx::cli
