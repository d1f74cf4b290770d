#pragma once

#include "protocol/frame.h"
#include "registers.h"

#include <QByteArray>
#include <QtGlobal>

namespace tlx::sim {

// The sensor as a Modbus RTU slave, without any line: one request frame in, its reply out.
class Slave {
public:
    Slave(const Registers& registers, quint8 address);

    // The reply to one 8-byte request; empty when the sensor stays silent (bad CRC, another
    // station, wrong length).
    QByteArray answer(const QByteArray& request);

    // A sensor that acknowledges calibration writes but keeps its old values.
    void forgetWrites(bool forget) { forgetWrites_ = forget; }
    // A sensor that acknowledges an address change but keeps its old address.
    void forgetAddress(bool forget) { forgetAddress_ = forget; }

    quint8 address() const { return address_; }
    const Registers& registers() const { return registers_; }
    Registers& registers() { return registers_; }

private:
    QByteArray readHolding(quint16 start, quint16 count) const;
    QByteArray writeSingle(quint16 reg, quint16 value);
    quint16 reported(int reg) const;

    Registers registers_;
    quint8 address_;
    bool forgetWrites_ = false;
    bool forgetAddress_ = false;
};

using tlx::protocol::hasValidCrc;
using tlx::protocol::sealed;

} // namespace tlx::sim
