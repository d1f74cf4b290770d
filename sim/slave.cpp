/*
 * Answers one Modbus RTU request from a register array and a station address. answer checks length
 * and CRC, then goes by station and function to a read or a single-register write, and every reply
 * passes through sealed. Reads take their words from reported, which applies the calibration
 * offsets at that moment, so the stored temperature and humidity stay uncorrected and a changed
 * offset shows in the next read. Another station's request gets an empty reply, an unsupported
 * function an exception.
 */
#include "slave.h"

#include "protocol/frame.h"

#include <algorithm>
#include <limits>

namespace tlx::sim {
namespace {

quint8 byteAt(const QByteArray& bytes, qsizetype i) {
    return static_cast<quint8>(bytes[i]);
}

quint16 wordAt(const QByteArray& bytes, qsizetype i) {
    return static_cast<quint16>(byteAt(bytes, i) << 8 | byteAt(bytes, i + 1));
}

void appendWord(QByteArray& bytes, quint16 word) {
    bytes.append(static_cast<char>(word >> 8));
    bytes.append(static_cast<char>(word & 0xFF));
}

QByteArray exception(quint8 address, quint8 function, quint8 code) {
    QByteArray reply;
    reply.append(static_cast<char>(address));
    reply.append(static_cast<char>(function | ExceptionFlag));
    reply.append(static_cast<char>(code));
    return sealed(reply);
}

} // namespace

Slave::Slave(const Registers& registers, quint8 address)
    : registers_(registers), address_(address) {}

QByteArray Slave::answer(const QByteArray& request) {
    if (request.size() != RequestLength || !hasValidCrc(request))
        return {};
    const quint8 station = byteAt(request, 0);
    const quint8 function = byteAt(request, 1);
    // The address query is matched before the station check, so it works without knowing the
    // sensor's address.
    if (station == AddressReadStation && function == ReadAddress) {
        QByteArray reply;
        reply.append(static_cast<char>(address_));
        reply.append(static_cast<char>(ReadAddress));
        reply.append('\0');
        reply.append(static_cast<char>(address_));
        return sealed(reply);
    }
    if (station != address_)
        return {};
    switch (function) {
    case ReadHoldingRegisters:
        return readHolding(wordAt(request, 2), wordAt(request, 4));
    case WriteSingleRegister:
        return writeSingle(wordAt(request, 2), wordAt(request, 4));
    default:
        return exception(address_, function, IllegalFunction);
    }
}

QByteArray Slave::readHolding(quint16 start, quint16 count) const {
    // The sum is an int, so 65535 + 2 gives 65537 and is refused instead of wrapping round to 1.
    if (count == 0 || start + count > RegisterCount)
        return exception(address_, ReadHoldingRegisters, IllegalDataAddress);
    QByteArray reply;
    reply.append(static_cast<char>(address_));
    reply.append(static_cast<char>(ReadHoldingRegisters));
    reply.append(static_cast<char>(2 * count));
    for (int r = start; r < start + count; ++r)
        appendWord(reply, reported(r));
    return sealed(reply);
}

// A stored temperature of 2500 with the offset word 65436, which means -100, reads as 2400.
quint16 Slave::reported(int reg) const {
    const quint16 word = registers_[static_cast<std::size_t>(reg)];
    // The sensor shows its readings corrected by its calibration offsets, each read by the
    // offsets' own sign rule; a corrected reading stops at the ends of its register.
    if (reg == Temperature)
        return static_cast<quint16>(
            std::clamp(signedWord(word) + offsetHundredths(registers_[TemperatureOffset]),
                       static_cast<int>(std::numeric_limits<qint16>::min()),
                       static_cast<int>(std::numeric_limits<qint16>::max())));
    // Humidity is clamped as an unsigned word: a stored 50 with an offset of -100 reads as 0.
    if (reg == Humidity)
        return static_cast<quint16>(
            std::clamp(word + offsetHundredths(registers_[HumidityOffset]), 0,
                       static_cast<int>(std::numeric_limits<quint16>::max())));
    return word;
}

QByteArray Slave::writeSingle(quint16 reg, quint16 value) {
    // Taken before the write, so an address change is acknowledged from the old address and the
    // new one counts from the next request.
    const quint8 replyingAddress = address_;
    if (reg >= ParameterWriteBase + TemperatureOffset && reg <= ParameterWriteBase + LightScaling) {
        if (!forgetWrites_)
            registers_[reg - ParameterWriteBase] = value;
    } else if (reg == AddressRegister) {
        // Only the low byte becomes the address, while the acknowledgement repeats the whole
        // value.
        const int newAddress = value & 0xFF;
        if (newAddress < FirstStation || newAddress > LastStation)
            return exception(address_, WriteSingleRegister, IllegalDataValue);
        if (!forgetAddress_)
            address_ = static_cast<quint8>(newAddress);
    } else {
        return exception(address_, WriteSingleRegister, IllegalDataAddress);
    }
    // The acknowledgement carries the value written in bytes 2 and 3.
    QByteArray reply;
    reply.append(static_cast<char>(replyingAddress));
    reply.append(static_cast<char>(WriteSingleRegister));
    appendWord(reply, value);
    return sealed(reply);
}

} // namespace tlx::sim
