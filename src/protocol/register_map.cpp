#include "protocol/register_map.h"

#include "protocol/protocol.h"
#include "protocol/value_text.h"

namespace tlx {

QString registerText(int reg, quint16 v, const QString& sep) {
    using namespace protocol;
    if (reg == Temperature)
        return signedHundredths(v, sep);
    if (reg == Humidity)
        return twoDecimals(v, sep);
    if (reg >= Illuminance && reg < TemperatureOffset)
        return integerText(v);
    if (reg >= TemperatureOffset && reg < LightScaling)
        return signedRuleText(v, sep);
    if (reg == LightScaling)
        return fourDecimals(v, sep);
    return {};
}

QString parameterText(int paraIndex, quint16 v, const QString& sep) {
    // Only the light scaling is in ten-thousandths; any other index reads as an offset.
    return protocol::FirstParameter + paraIndex == protocol::LightScaling ? fourDecimals(v, sep)
                                                                          : signedRuleText(v, sep);
}

} // namespace tlx
