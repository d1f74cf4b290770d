#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx::protocol {

// Why a calibration write is refused before anything is sent, in the order the checks run.
enum class ParameterRefusal {
    None,
    ValueWrong,     // not a number, beyond ±65535, or not encodable in a register word
    ValueAboveFive, // the light scaling factor (row 3) is at most 5
    StationWrong,   // the station does not read as a byte
};

struct ParameterWriteCheck {
    ParameterRefusal refusal = ParameterRefusal::None;
    quint8 station = 0;
    quint16 word = 0;
};

// The checks of a calibration write of row 0 to 3 and, when they pass, the station and word.
ParameterWriteCheck checkParameterWrite(const QString& valueText, int row,
                                        const QString& stationText);

// Why an address change is refused before anything is sent, in the order the checks run.
enum class AddressRefusal {
    None,
    OldAddressWrong, // the old address does not read as a number
    NewAddressWrong, // the new address does not read as a number
    AddressZero,     // either address floors to 0
    OutOfRange,      // the new address above 35, or an address no byte can carry
};

struct AddressChangeCheck {
    AddressRefusal refusal = AddressRefusal::None;
    quint8 oldAddress = 0;
    quint8 newAddress = 0;
};

// Addresses are floored; the new one must lie in 1 to 35, the old one fit a byte.
AddressChangeCheck checkAddressChange(const QString& oldText, const QString& newText);

} // namespace tlx::protocol
