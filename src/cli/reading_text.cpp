/*
 * Rounds computed numbers to hundredths, as a whole count, a double or text.
 */
#include "cli/reading_text.h"

#include "sensor/values.h"

#include <cmath>

namespace tlx::cli {

int toHundredths(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

double roundedToHundredths(double value) {
    // Adding 0.0 turns a rounded -0.0 into 0.0.
    return std::round(value * 100.0) / 100.0 + 0.0;
}

QString hundredths(double value) {
    // Going through an int loses the sign of a tiny negative: -0.004 becomes 0.
    return sensor::hundredthsText(toHundredths(value));
}

} // namespace tlx::cli
