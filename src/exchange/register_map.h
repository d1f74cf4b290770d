#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx {

// The text a register's word is shown as: temperature signed in hundredths, humidity in
// hundredths, illuminance and the unused registers 3 and 4 as integers, the offsets by the
// offsets' rule and the light scaling in ten-thousandths. Empty past the last register.
QString registerText(int reg, quint16 v, const QString& sep);

// The same for calibration parameter 0 to 3 (registers 5 to 8); rows past them read as offsets.
QString parameterText(int paraIndex, quint16 v, const QString& sep);

} // namespace tlx
