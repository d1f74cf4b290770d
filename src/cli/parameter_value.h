#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx::cli {

// A calibration parameter's word (row 0 to 3) as the command line prints it: the value with
// the register's fixed decimals, "-0.50" for an offset, "1.0000" for the light scaling.
QString parameterValueText(int row, quint16 word);

// "from -327.67 to 327.68": the values the parameter holds.
QString heldRange(int row);

} // namespace tlx::cli
