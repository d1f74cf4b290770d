#pragma once

#include <QtGlobal>

#include <array>

namespace tlx::sim {

// Register numbers of the sensor's holding registers.
enum Register : int {
    Temperature = 0, // hundredths of a degree, two's complement
    Humidity = 1,    // hundredths of a percent
    Illuminance = 2,
    TemperatureOffset = 5, // offsets: hundredths, two's complement
    HumidityOffset = 6,
    LightOffset = 7,
    LightScaling = 8, // ten-thousandths
    RegisterCount = 9,
};

using Registers = std::array<quint16, RegisterCount>;

// A value in hundredths as a 16-bit word, saturated to the signed range.
quint16 hundredthsWord(double value);

// The word of a two's complement register back in hundredths.
int signedWord(quint16 word);

Registers initialRegisters(double temperature, double humidity, quint16 illuminance);

} // namespace tlx::sim
