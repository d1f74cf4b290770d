/*
 * Sorts one Modbus request into a cached read, a forward to the line or a refusal, from nothing
 * but the ADU and the unit table passed in. decide() checks the function code, then the length,
 * then which station is meant, and hands register reads and writes to helpers that check ranges
 * and build the request for the line. A failed check ends in a refusal with its exception code.
 * Nothing is kept between calls.
 */
#include "monitor/gateway/gateway_request.h"

#include "protocol/protocol.h"

#include <cstddef>

namespace tlx::monitor::gateway {
namespace {

constexpr int SensorPduLength = 5;
// The most registers one Modbus read may ask.
constexpr int LongestRead = 125;

// The high byte comes first: 0x0A 0x05 becomes 0x0A05. The casts to quint8 keep a signed char of
// 0x80 or more from spreading its sign over the high byte. Both bytes must exist, which decide()
// ensures by its length check.
quint16 wordAt(const QByteArray& pdu, int at) {
    return static_cast<quint16>((quint8(pdu.at(at)) << 8) | quint8(pdu.at(at + 1)));
}

Decision refuse(quint8 code, const QString& why = {}) {
    Decision d;
    d.exception = code;
    d.why = why;
    return d;
}

Decision forward(const UnitRoute& route, const protocol::Request& request,
                 Decision::Write write = Decision::Write::None) {
    Decision d;
    d.kind = Decision::Kind::Forward;
    d.station = route.station;
    d.request = request;
    d.write = write;
    return d;
}

Decision read(const UnitRoute& route, quint16 first, quint16 count) {
    if (count == 0 || count > LongestRead)
        return refuse(protocol::IllegalDataValue);
    const protocol::Request request = protocol::registerRead(route.address, first, count);
    // The sum is an int and can't wrap: first 65535 with count 1 gives 65536, not 0, and so goes
    // to the line instead of the cache.
    if (first + count > protocol::ReadingCount)
        return forward(route, request);
    // The request stays in a cached decision, so that the handler can still ask the sensor when
    // the latest reading won't do.
    Decision d = forward(route, request);
    d.kind = Decision::Kind::Cached;
    d.first = first;
    d.count = count;
    return d;
}

Decision write(const UnitRoute& route, quint16 reg, quint16 value) {
    // Signed on purpose of the test below: a register under the first parameter gives a negative
    // row instead of wrapping to a large one.
    const int row = reg - protocol::ParameterWriteBase - protocol::FirstParameter;
    if (row >= 0 && row < protocol::ParameterCount)
        return forward(route, protocol::parameterWrite(route.address, row, value),
                       Decision::Write::Parameter);
    if (reg != protocol::AddressRegister)
        return refuse(protocol::IllegalDataAddress,
                      QStringLiteral("register 0x%1 takes no write")
                          .arg(QString::number(reg, 16).toUpper().rightJustified(4, '0')));
    // Tested before the cast to quint8 below, which would turn 257 into 1.
    if (value < protocol::FirstStation || value > protocol::LastStation)
        return refuse(protocol::IllegalDataValue,
                      QStringLiteral("station %1 is no address from 1 to 247").arg(value));
    return forward(route, protocol::addressChange(route.address, static_cast<quint8>(value)),
                   Decision::Write::Address);
}

} // namespace

Decision decide(const line::Adu& adu, const QHash<int, UnitRoute>& units) {
    const QByteArray& pdu = adu.pdu;
    const quint8 function = pdu.isEmpty() ? 0 : quint8(pdu.at(0));
    if (function != protocol::ReadHoldingRegisters && function != protocol::WriteSingleRegister &&
        function != protocol::ReadAddress)
        return refuse(protocol::IllegalFunction);
    // Covers indexes 0 to 4, the furthest that wordAt() reads below.
    if (pdu.size() != SensorPduLength)
        return refuse(protocol::IllegalDataValue);
    const bool everySensor = adu.unit == 0 || (adu.unit == protocol::AddressReadStation &&
                                               function == protocol::ReadAddress);
    // An empty table is refused here too, so units.cbegin() further down points at a station.
    if (everySensor && units.size() != 1)
        return refuse(protocol::IllegalFunction,
                      adu.unit == 0
                          ? QStringLiteral("a broadcast reaches every sensor of the line")
                          : QStringLiteral("every sensor of the line would answer the address "
                                           "read; ask it where the sensor is alone on its line"));
    if (function == protocol::ReadAddress) {
        if (adu.unit != protocol::AddressReadStation)
            return refuse(protocol::IllegalFunction);
        // The sensor knows its address read in one form only, and its reply's shape by it.
        const protocol::Request request = protocol::addressRead();
        for (std::size_t i = 0; i < request.pdu.size(); ++i)
            if (request.pdu[i] != quint8(pdu.at(static_cast<qsizetype>(i))))
                return refuse(protocol::IllegalDataValue);
        return forward(*units.cbegin(), request);
    }
    // A broadcast that gets here has one station to reach. Its request is built for that station's
    // own address, not 0, since a Modbus slave sends no reply to a broadcast.
    const auto route = everySensor ? units.cbegin() : units.constFind(adu.unit);
    if (route == units.cend())
        return refuse(line::GatewayPathUnavailable);
    if (function == protocol::ReadHoldingRegisters)
        return read(*route, wordAt(pdu, 1), wordAt(pdu, 3));
    return write(*route, wordAt(pdu, 1), wordAt(pdu, 3));
}

// With Modbus's exception flag 0x80, function 0x03 gives the two bytes 0x83 and the code.
QByteArray exceptionPdu(quint8 function, quint8 code) {
    QByteArray pdu;
    pdu.append(char(function | protocol::ExceptionFlag));
    pdu.append(char(code));
    return pdu;
}

} // namespace tlx::monitor::gateway
