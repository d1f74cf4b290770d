/*
 * Turns typed text into the numbers of a calibration write or an address change, or into the
 * reason for refusing it. Each function returns at the first check that fails and leaves the
 * numbers at 0, so a caller must look at refusal before using them.
 */
#include "protocol/write_rules.h"

#include "protocol/entry.h"
#include "protocol/parameter_encoding.h"
#include "protocol/protocol.h"

#include <cmath>

namespace tlx::protocol {
namespace {

constexpr float ValueLimit = 65535.0F;
constexpr float LightScalingLimit = 5.0F;
constexpr double HighestNewAddress = 35;
constexpr double HighestByte = 255;

} // namespace

ParameterWriteCheck checkParameterWrite(const QString& valueText, int row,
                                        const QString& stationText) {
    ParameterWriteCheck check;
    const auto value = readSingle(valueText);
    // This bounds the value before scaling; the encoding below is stricter. An offset of 700
    // passes here but scales to 70000, which no word holds, and is then refused as ValueWrong too.
    if (!value || *value > ValueLimit || *value < -ValueLimit) {
        check.refusal = ParameterRefusal::ValueWrong;
        return check;
    }
    // The encoding would not catch this: a factor of 6 scales to 60000, which still fits a word.
    if (row == protocol::LightScalingRow && *value > LightScalingLimit) {
        check.refusal = ParameterRefusal::ValueAboveFive;
        return check;
    }
    const auto word = encodeParameter(*value, row);
    if (!word) {
        check.refusal = ParameterRefusal::ValueWrong;
        return check;
    }
    const auto station = FloorToByte(stationText);
    if (!station) {
        check.refusal = ParameterRefusal::StationWrong;
        return check;
    }
    check.station = *station;
    check.word = *word;
    return check;
}

AddressChangeCheck checkAddressChange(const QString& oldText, const QString& newText) {
    AddressChangeCheck check;
    const auto oldAddress = readNumber(oldText);
    if (!oldAddress) {
        check.refusal = AddressRefusal::OldAddressWrong;
        return check;
    }
    const auto newAddress = readNumber(newText);
    if (!newAddress) {
        check.refusal = AddressRefusal::NewAddressWrong;
        return check;
    }
    // The checks below see the floored numbers: 35.9 counts as 35, 0.5 as zero and -0.5 as -1,
    // which is out of range.
    const double oldWhole = std::floor(*oldAddress);
    const double newWhole = std::floor(*newAddress);
    if (oldWhole == 0 || newWhole == 0) {
        check.refusal = AddressRefusal::AddressZero;
        return check;
    }
    // Above 35, and addresses no byte can carry, are refused alike.
    if (newWhole > HighestNewAddress || newWhole < 0 || oldWhole < 0 || oldWhole > HighestByte) {
        check.refusal = AddressRefusal::OutOfRange;
        return check;
    }
    // The range check has to come before these casts, because converting a double that does not
    // fit the target type is undefined behaviour.
    check.oldAddress = static_cast<quint8>(oldWhole);
    check.newAddress = static_cast<quint8>(newWhole);
    return check;
}

} // namespace tlx::protocol
