#include "protocol/parameter_encoding.h"

#include "protocol/protocol.h"

#include <cmath>

namespace tlx::protocol {

std::optional<quint16> encodeParameter(float value, int row) {
    if (!std::isfinite(value))
        return std::nullopt;
    // Each step is a float operation, so each result is rounded once to single precision.
    float s = value * static_cast<float>(protocol::parameterScale(row));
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

} // namespace tlx::protocol
