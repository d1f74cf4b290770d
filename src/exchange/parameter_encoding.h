#pragma once

#include <QtGlobal>

#include <optional>

namespace tlx {

// Scale factor of a calibration row: 10000 for the light scaling factor (row 3), else 100.
float parameterScale(int row);

// The register word for a calibration value, computed in single precision: the product rounded
// once, negatives as two's complement (s + 65536, rounded again), then ties to even. Values the
// word cannot hold give nothing, except tiny negatives that round to 65536: those are zero.
std::optional<quint16> encodeParameter(float value, int row);

} // namespace tlx
