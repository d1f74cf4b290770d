#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx::cli {

// The value a calibration parameter's word (row 0 to 3) reads back as, by the rule every
// reader of the sensor uses: offsets in signed hundredths, the light scaling in
// ten-thousandths.
double parameterValue(int row, quint16 word);

// True when the word reads back as the value, to the register's resolution: a value folded
// into another word (400 stored as 40000, read as -255.36) does not.
bool readsBackAs(int row, quint16 word, double value);

// "from -327.67 to 327.68": the values the parameter holds.
QString heldRange(int row);

} // namespace tlx::cli
