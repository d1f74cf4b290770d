/*
 * Converts between register words, whole hundredths, text and numbers. parameterUnits() holds the
 * sign rule by row, and parameterValue(), offsetsFrom() and readsBackAs() all go through it, so
 * they agree on what a word means.
 */
#include "sensor/values.h"

#include "protocol/protocol.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tlx::sensor {
namespace {

using namespace protocol;

// The offsets' rule: 32768 still counts as positive.
int offsetUnits(quint16 word) {
    return word <= 0x8000 ? word : word - 0x10000;
}

} // namespace

Offsets offsetsFrom(const QList<quint16>& words, const QDateTime& time) {
    // value() gives 0 for a missing word, so a short list yields zero offsets.
    return {parameterUnits(0, words.value(0)), parameterUnits(1, words.value(1)), time};
}

char* writeHundredths(char* out, int hundredths) {
    // The sign is written by itself because -5 / 100 is 0 and would lose it.
    if (hundredths < 0)
        *out++ = '-';
    // Widened first: the smallest int has no positive counterpart in int.
    const long long magnitude = std::llabs(static_cast<long long>(hundredths));
    out = std::to_chars(out, out + 10, magnitude / 100).ptr;
    *out++ = '.';
    *out++ = static_cast<char>('0' + magnitude % 100 / 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

QString hundredthsText(int hundredths) {
    char text[HundredthsTextMost];
    return QString::fromLatin1(text, writeHundredths(text, hundredths) - text);
}

int parameterUnits(int row, quint16 word) {
    return row == LightScalingRow ? word : offsetUnits(word);
}

double parameterValue(int row, quint16 word) {
    return parameterUnits(row, word) / static_cast<double>(parameterScale(row));
}

bool readsBackAs(int row, quint16 word, double value) {
    // Half a step of the register, and a little for the value's own rounding to binary.
    const double step = 1.0 / parameterScale(row);
    return std::abs(parameterValue(row, word) - value) <= step * 0.5000001;
}

} // namespace tlx::sensor
