#pragma once

#include "protocol/protocol.h"

#include <QtGlobal>

#include <array>

namespace tlx::sim {

using namespace tlx::protocol;

using Registers = std::array<quint16, RegisterCount>;

// A value in hundredths as a 16-bit word, saturated to the signed range.
quint16 hundredthsWord(double value);

// The word of a two's complement register back in hundredths.
int signedWord(quint16 word);

Registers initialRegisters(double temperature, double humidity, quint16 illuminance);

} // namespace tlx::sim
