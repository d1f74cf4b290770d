/*
 * Chooses the text form of a register word by the register's number. registerText formats the
 * readings itself and passes registers 5 to 8 on to parameterText as rows 0 to 3, so a calibration
 * word looks the same through either function.
 */
#include "protocol/register_map.h"

#include "protocol/protocol.h"
#include "protocol/value_text.h"

namespace tlx::protocol {

QString registerText(int reg, quint16 v, const QString& sep) {
    using namespace protocol;
    if (reg == Temperature)
        return signedHundredths(v, sep);
    if (reg == Humidity)
        return twoDecimals(v, sep);
    if (reg >= Illuminance && reg < TemperatureOffset)
        return integerText(v);
    if (reg >= FirstParameter && reg < FirstParameter + ParameterCount)
        return parameterText(reg - FirstParameter, v, sep);
    // Reached by negative numbers and by 9 and above.
    return {};
}

QString parameterText(int paraIndex, quint16 v, const QString& sep) {
    // The light scaling is unsigned; any other index reads as an offset.
    if (paraIndex == protocol::LightScalingRow)
        return fixedDecimals(v, protocol::parameterDecimals(paraIndex), sep);
    return signedRuleText(v, sep);
}

} // namespace tlx::protocol
