// Any text, read as UTF-8 and as UTF-16, through the entry conversions and the parameter
// encoding of every calibration row.
#include "fuzz_check.h"
#include "protocol/entry.h"
#include "protocol/parameter_encoding.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace tlx;
using namespace tlx::protocol;
using tlx::fuzz::check;

namespace {

// The word for a finite value is the scaled value rounded, as a 16-bit two's complement word,
// within the single-precision rounding of the scaling (at most 2^-24 relative, under 0.01 at
// 65536).
void checkEncoding(float value, int row) {
    const auto word = encodeParameter(value, row);
    if (!std::isfinite(value)) {
        check(!word, "a value that is not finite encodes");
        return;
    }
    const double exact = static_cast<double>(value) * (row == 3 ? 10000.0 : 100.0);
    if (!word) {
        check(exact > 65535.4 || exact < -65536.4, "an encodable value is refused");
        return;
    }
    double off = std::fmod(*word - exact, 65536.0);
    if (off > 32768.0)
        off -= 65536.0;
    else if (off < -32768.0)
        off += 65536.0;
    check(std::fabs(off) <= 0.51, "the word is not the scaled value rounded");
}

void checkText(const QString& text) {
    const auto number = readNumber(text);
    if (number)
        check(std::isfinite(*number), "readNumber gives a value that is not finite");

    const auto single = readSingle(text);
    if (single) {
        check(std::isfinite(*single), "readSingle gives a value that is not finite");
        check(number.has_value(), "reads in single precision but not in double");
        // The double rounded again to single may differ by one step from the direct rounding.
        const float viaDouble = static_cast<float>(*number);
        check(*single == viaDouble ||
                  *single == std::nextafter(viaDouble, std::numeric_limits<float>::infinity()) ||
                  *single == std::nextafter(viaDouble, -std::numeric_limits<float>::infinity()),
              "readSingle and readNumber disagree");
        for (int row = 0; row < 4; ++row)
            checkEncoding(*single, row);
    } else if (number) {
        const double magnitude = std::fabs(*number);
        check(magnitude > 3.4e38 || (magnitude < 1.2e-38 && magnitude != 0.0),
              "a number in single range does not read in single precision");
    }

    const auto floored = FloorToByte(text);
    const bool floorFits = number && std::floor(*number) >= 0.0 && std::floor(*number) <= 255.0;
    check(floored.has_value() == floorFits, "FloorToByte accepts outside 0 to 255 or refuses in");
    if (floored)
        check(*floored == std::floor(*number), "FloorToByte is not the floor");

    // nearbyint in the default rounding mode rounds half-way to even.
    const auto rounded = RoundToByte(text);
    const bool roundFits =
        number && std::nearbyint(*number) >= 0.0 && std::nearbyint(*number) <= 255.0;
    check(rounded.has_value() == roundFits, "RoundToByte accepts outside 0 to 255 or refuses in");
    if (rounded)
        check(*rounded == std::nearbyint(*number) && std::fabs(*rounded - *number) <= 0.5,
              "RoundToByte is not the nearest whole number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    std::u16string utf16(size / 2, u'\0');
    if (!utf16.empty())
        std::memcpy(utf16.data(), data, utf16.size() * sizeof(char16_t));
    checkText(QString::fromStdU16String(utf16));

    // The same bytes as raw numbers: every float, NaN and infinities included.
    if (size >= sizeof(double)) {
        float f = 0;
        double d = 0;
        std::memcpy(&f, data, sizeof f);
        std::memcpy(&d, data, sizeof d);
        for (int row = 0; row < 4; ++row)
            checkEncoding(f, row);
        if (std::isfinite(d))
            check(roundHalfEven(d) == std::nearbyint(d), "roundHalfEven is not ties-to-even");
    }
    return 0;
}
