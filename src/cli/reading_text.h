#pragma once

#include <QString>

namespace tlx::cli {

// A reading or an offset as the command line prints it: hundredths with "." as the decimal
// point, never "-0.00".
QString hundredths(double value);

// The value rounded to the hundredths the sensor's registers resolve.
double roundedToHundredths(double value);

} // namespace tlx::cli
