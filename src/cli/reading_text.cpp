#include "cli/reading_text.h"

#include <cmath>

namespace tlx::cli {

double roundedToHundredths(double value) {
    // Adding 0.0 turns a rounded -0.0 into 0.0.
    return std::round(value * 100.0) / 100.0 + 0.0;
}

QString hundredths(double value) {
    return QString::number(roundedToHundredths(value), 'f', 2);
}

} // namespace tlx::cli
