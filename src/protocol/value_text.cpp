/*
 * Formats register words with integer arithmetic, so no floating-point rounding can reach the
 * digits. Division and remainder split a word into its whole and fractional parts, which fixed()
 * joins around the separator.
 */
#include "protocol/value_text.h"

namespace tlx::protocol {
namespace {

QString fixed(quint32 whole, quint32 fraction, int digits, const QString& sep) {
    // Zero padding keeps the fraction's place value: 2505 gives 25 and 5, shown as "25.05".
    return QString::number(whole) + sep +
           QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
}

} // namespace

QString twoDecimals(quint16 v, const QString& sep) {
    return fixed(v / 100U, v % 100U, 2, sep);
}

QString fixedDecimals(quint16 v, int decimals, const QString& sep) {
    quint32 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10U;
    return fixed(v / scale, v % scale, decimals, sep);
}

QString integerText(quint16 v) {
    return QString::number(v);
}

QString signedRuleText(quint16 v, const QString& sep) {
    // 32768 counts as positive here ("327.68"), while signedHundredths shows the same word as
    // "-327.68".
    if (v <= 32768)
        return twoDecimals(v, sep);
    const quint32 m = 65536U - v;
    QString text = QLatin1Char('-') + QString::number(m / 100U);
    const quint32 cents = m % 100U;
    if (cents != 0) {
        // The tens digit stays even when zero: 65531 gives m = 5 and "-0.05".
        text += sep + QString::number(cents / 10U);
        if (cents % 10U != 0)
            text += QString::number(cents % 10U);
    }
    return text;
}

QString signedHundredths(quint16 v, const QString& sep) {
    if (v < 32768)
        return twoDecimals(v, sep);
    return QLatin1Char('-') + fixed((65536U - v) / 100U, (65536U - v) % 100U, 2, sep);
}

} // namespace tlx::protocol
