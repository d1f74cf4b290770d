#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx::protocol {

// The text a register's word is shown as: temperature signed in hundredths, humidity in
// hundredths, illuminance and the unused registers 3 and 4 as integers, the offsets by the
// offsets' rule and the light scaling in ten-thousandths. Empty past the last register.
QString registerText(int reg, quint16 v, const QString& sep);

// The same for calibration parameter 0 to 3 (registers 5 to 8); an index outside them reads
// as an offset, as the window always did for a write acknowledgement.
QString parameterText(int paraIndex, quint16 v, const QString& sep);

} // namespace tlx::protocol
