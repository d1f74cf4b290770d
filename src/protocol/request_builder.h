#pragma once

#include "protocol/frame.h"
#include "protocol/protocol.h"

#include <QtGlobal>

#include <array>
#include <optional>

// Every request the programs send to a sensor is built here: the window's catalogue, the
// command line and the tests take their bytes from these functions.
namespace tlx::protocol {

// A request's protocol data unit on the serial line: the function code and its four data bytes.
using Pdu = std::array<quint8, 5>;

// The reply a request calls for.
struct ReplyShape {
    int length = 0;         // the whole reply, CRC included; an exception is shorter
    int byteCount = -1;     // the byte count a register read's reply carries in byte 2; -1: none
    bool anySensor = false; // answered from the sensor's own address, whatever the station
    std::optional<quint8> alsoFrom; // a second station that may answer
};

// One request: the station it goes to, its PDU and the reply it calls for.
struct Request {
    quint8 station = 0;
    Pdu pdu{};
    ReplyShape reply;

    quint8 function() const { return pdu[0]; }
    // The six bytes before the CRC.
    Body body() const;
    // Whether a frame from this station may be the reply.
    bool answeredFrom(quint8 from) const;
};

// count registers from first, read with the given function code.
Request registerRead(quint8 station, quint16 first, quint16 count,
                     quint8 function = ReadHoldingRegisters);
// Calibration parameter row 0 to 3 set to the register word.
Request parameterWrite(quint8 station, int row, quint16 word);
// The sensor's own address, asked at AddressReadStation; any sensor on the line answers.
Request addressRead();
// The sensor at oldAddress moves to newAddress; either may answer.
Request addressChange(quint8 oldAddress, quint8 newAddress);

} // namespace tlx::protocol
