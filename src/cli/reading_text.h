#pragma once

#include <QString>

namespace tlx::cli {

// A number the command line computed or was given (a reference, a new offset) as it prints
// the sensor's values: rounded to hundredths, by sensor::hundredthsText, never "-0.00".
QString hundredths(double value);

// The value rounded to the hundredths the sensor's registers resolve.
double roundedToHundredths(double value);

// The value in whole hundredths, rounded half away from zero: 21.345 -> 2135 (to binary's
// precision).
int toHundredths(double value);

} // namespace tlx::cli
