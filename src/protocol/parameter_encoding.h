#pragma once

#include <QtGlobal>

#include <optional>

namespace tlx::protocol {

// The register word for a calibration value, computed in single precision: the product rounded
// once, negatives as two's complement (s + 65536, rounded again), then ties to even. Values the
// word cannot hold give nothing, except tiny negatives that round to 65536: those are zero.
std::optional<quint16> encodeParameter(float value, int row);

} // namespace tlx::protocol
