#include "sensor/values.h"

#include "protocol/protocol.h"

#include <cmath>

namespace tlx::sensor {
namespace {

using namespace protocol;

// A two's complement word: the temperature.
int signedWord(quint16 word) {
    return word < 0x8000 ? word : word - 0x10000;
}

// The offsets' rule: 32768 still counts as positive.
int offsetUnits(quint16 word) {
    return word <= 0x8000 ? word : word - 0x10000;
}

} // namespace

Readings readingsFrom(const QList<quint16>& words) {
    return {signedWord(words.value(Temperature)) / 100.0, words.value(Humidity) / 100.0,
            words.value(Illuminance)};
}

double parameterValue(int row, quint16 word) {
    // The light scaling is unsigned.
    const int units = row == LightScalingRow ? word : offsetUnits(word);
    return units / static_cast<double>(parameterScale(row));
}

bool readsBackAs(int row, quint16 word, double value) {
    // Half a step of the register, and a little for the value's own rounding to binary.
    const double step = 1.0 / parameterScale(row);
    return std::abs(parameterValue(row, word) - value) <= step * 0.5000001;
}

} // namespace tlx::sensor
