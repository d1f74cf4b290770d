#include "sensor/values.h"

#include "protocol/protocol.h"

#include <cmath>

namespace tlx::sensor {
namespace {

using namespace protocol;

constexpr int LightScalingRow = LightScaling - FirstParameter;

// A two's complement word: the temperature.
int signedWord(quint16 word) {
    return word < 0x8000 ? word : word - 0x10000;
}

// The offsets' rule: 32768 still counts as positive.
int offsetHundredths(quint16 word) {
    return word <= 0x8000 ? word : word - 0x10000;
}

} // namespace

Readings readingsFrom(const QList<quint16>& words) {
    return {signedWord(words.value(Temperature)) / 100.0, words.value(Humidity) / 100.0,
            words.value(Illuminance)};
}

double parameterValue(int row, quint16 word) {
    if (row == LightScalingRow)
        return word / 10000.0;
    return offsetHundredths(word) / 100.0;
}

int parameterDecimals(int row) {
    return row == LightScalingRow ? 4 : 2;
}

bool readsBackAs(int row, quint16 word, double value) {
    // Half a step of the register, and a little for the value's own rounding to binary.
    const double step = row == LightScalingRow ? 0.0001 : 0.01;
    return std::abs(parameterValue(row, word) - value) <= step * 0.5000001;
}

} // namespace tlx::sensor
