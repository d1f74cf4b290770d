#include "protocol/parameter_encoding.h"

#include <cmath>

namespace tlx {

namespace {

// The light scaling factor (row 3) is kept in ten-thousandths, the offsets in hundredths.
float parameterScale(int row) {
    return row == 3 ? 10000.0F : 100.0F;
}

} // namespace

std::optional<quint16> encodeParameter(float value, int row) {
    if (!std::isfinite(value))
        return std::nullopt;
    // Each step is a float operation, so each result is rounded once to single precision.
    float s = value * parameterScale(row);
    const bool negative = s < 0.0F;
    if (negative)
        s = s + 65536.0F;
    const float n = std::nearbyint(s);
    if (negative && n == 65536.0F)
        return 0;
    if (n < 0.0F || n > 65535.0F)
        return std::nullopt;
    return static_cast<quint16>(n);
}

} // namespace tlx
