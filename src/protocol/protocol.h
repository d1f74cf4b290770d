#pragma once

#include <QtGlobal>

#include <array>

// The TLX3097's Modbus RTU dialect: function codes, registers and the frames it answers.
namespace tlx::protocol {

// Function codes.
constexpr quint8 ReadHoldingRegisters = 0x03;
constexpr quint8 WriteSingleRegister = 0x06;
// The sensor's own address read, sent to AddressReadStation.
constexpr quint8 ReadAddress = 0x25;
// Set in the function code of an exception reply.
constexpr quint8 ExceptionFlag = 0x80;

// Any sensor answers the address read at this station, whatever its own address.
constexpr quint8 AddressReadStation = 0xFA;

// The baud rates a sensor can be set to, as the window offers them.
constexpr std::array<int, 4> BaudRates{4800, 9600, 14400, 19200};

// Station addresses a sensor can be given.
constexpr int FirstStation = 1;
constexpr int LastStation = 247;

// Holding registers, read with ReadHoldingRegisters.
enum Register : quint8 {
    Temperature = 0, // hundredths of a degree, two's complement
    Humidity = 1,    // hundredths of a percent
    Illuminance = 2,
    TemperatureOffset = 5, // offsets: hundredths, two's complement
    HumidityOffset = 6,
    LightOffset = 7,
    LightScaling = 8, // ten-thousandths
};
constexpr int RegisterCount = 9;
// The readings block and the calibration block.
constexpr quint8 ReadingCount = 3;
constexpr quint8 FirstParameter = TemperatureOffset;
constexpr quint8 ParameterCount = 4;

// Calibration parameters by row, 0 to 3 (registers 5 to 8): the offsets are kept in hundredths,
// the light scaling factor in ten-thousandths. Every reader and writer of a parameter's word
// takes its decimals from here.
constexpr int LightScalingRow = LightScaling - FirstParameter;
constexpr int parameterDecimals(int row) {
    return row == LightScalingRow ? 4 : 2;
}
// The word's units in one: 100 for the offsets, 10000 for the light scaling.
constexpr int parameterScale(int row) {
    int scale = 1;
    for (int i = 0; i < parameterDecimals(row); ++i)
        scale *= 10;
    return scale;
}

// Writes go to their own registers: a calibration parameter to ParameterWriteBase plus its
// register number (0x0A05..0x0A08), the station address to AddressRegister.
constexpr quint16 ParameterWriteBase = 0x0A00;
constexpr quint16 AddressRegister = 0x0B00;

// Reply lengths: a register read carries 2 bytes a register besides station, function, count
// and CRC; the write acknowledgement and the address-read reply are 6 bytes; an exception is
// station, function | 0x80, code and CRC.
constexpr int RequestLength = 8;
constexpr int registerReadReplyLength(int count) {
    return 5 + 2 * count;
}
constexpr int WriteAckLength = 6;
constexpr int AddressReplyLength = 6;
constexpr int ExceptionReplyLength = 5;

// Exception codes of the Modbus application protocol.
constexpr quint8 IllegalFunction = 0x01;
constexpr quint8 IllegalDataAddress = 0x02;
constexpr quint8 IllegalDataValue = 0x03;
constexpr quint8 ServerDeviceFailure = 0x04;

} // namespace tlx::protocol
