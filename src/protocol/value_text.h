#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx::protocol {

// Texts of a raw register word as the window shows them; sep is the system's decimal separator.

// "#0.00": 2500 -> "25.00".
QString twoDecimals(quint16 v, const QString& sep);

// A word in units of 10^-decimals, with that many decimals: 10000 and 4 -> "1.0000".
QString fixedDecimals(quint16 v, int decimals, const QString& sep);

// Plain decimal digits.
QString integerText(quint16 v);

// Offsets: 0..32768 as two decimals, 32769..65535 as the shortest text of -(65536 - v) / 100
// (65486 -> "-0.5", 65336 -> "-2").
QString signedRuleText(quint16 v, const QString& sep);

// Temperature: a two's complement word in hundredths, two decimals (0xFF9C -> "-1.00").
QString signedHundredths(quint16 v, const QString& sep);

} // namespace tlx::protocol
