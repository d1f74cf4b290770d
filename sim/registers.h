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

// An offset word in hundredths, by the rule the tools read offsets with: 0 to 32768 count up,
// 32769 to 65535 down from 65536 (exchange/value_text.h, signedRuleText).
int offsetHundredths(quint16 word);

Registers initialRegisters(double temperature, double humidity, quint16 illuminance);

} // namespace tlx::sim
