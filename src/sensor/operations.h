#pragma once

#include "modbus/rtu_master.h"
#include "protocol/request_builder.h"
#include "sensor/values.h"

#include <array>
#include <functional>
#include <optional>

// What the commands ask of a sensor, each in one call: the requests, the checks of the replies
// and the read-backs. Messages and formats stay with the commands.
namespace tlx::sensor {

// One transaction on the line, waited for.
using Transact = std::function<modbus::Outcome(const protocol::Request&)>;

template <typename Value> struct Read {
    modbus::Outcome outcome;
    Value value{};

    bool ok() const { return outcome.status == modbus::Status::Ok; }
};

// The readings at station.
Read<Reading> read(const Transact& transact, int station);

// The temperature and humidity offsets at station.
Read<Offsets> readOffsets(const Transact& transact, int station);

// The four calibration parameters at station, as numbers and as the words they are.
struct Parameters {
    std::array<double, protocol::ParameterCount> values{};
    std::array<quint16, protocol::ParameterCount> words{};
};
Read<Parameters> readParameters(const Transact& transact, int station);

// The sensor's own address, by the address read that any sensor alone on the line answers.
Read<int> readAddress(const Transact& transact);

struct ParameterWrite {
    enum class Result {
        Verified,    // acknowledged, and read back as the value
        NotWritten,  // the write failed: see written
        NotReadBack, // acknowledged, but the read-back failed: see readBack
        HoldsOther,  // acknowledged, but the register holds another value: see held
    };
    Result result = Result::NotWritten;
    modbus::Outcome written;
    modbus::Outcome readBack;
    quint16 held = 0;
};

// Writes calibration parameter row as word, reads the register back and compares it with the
// value the word stands for.
ParameterWrite writeParameterVerified(const Transact& transact, int station, int row, quint16 word,
                                      double value);

struct AddressChange {
    modbus::Outcome acknowledgement;
    // The read at the new address, when the change was not refused outright or interrupted (a
    // sensor may take the new address without a word, or with a garbled one).
    std::optional<modbus::Outcome> atNew;

    // The station that acknowledged, when one did: the old address or the new one.
    std::optional<int> acknowledgedBy() const;
};

// Gives the sensor at oldAddress the new address and reads it there.
AddressChange changeAddressVerified(const Transact& transact, int oldAddress, int newAddress);

} // namespace tlx::sensor
