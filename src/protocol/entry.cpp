/*
 * Turns typed text into numbers in two passes. normalise() admits only the accepted syntax and
 * rewrites it as ASCII, then parse() converts that with std::from_chars, which ignores the locale.
 * The byte functions take the double from readNumber(), make it whole and check the range last. A
 * failure at any step ends as an empty optional.
 */
#include "protocol/entry.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace tlx::protocol {
namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString systemDecimalPoint() {
    return QLocale::system().decimalPoint();
}

// Checks the syntax and returns the entry as plain ASCII with "." as separator, or an empty
// string when the entry does not read as a number.
std::string normalise(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    const QString sep = systemDecimalPoint();
    // A system separator longer than one character cannot match a single QChar, so only "." counts
    // then.
    const QChar otherPoint = sep.size() == 1 ? sep[0] : QLatin1Char('.');

    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    qsizetype i = begin;
    // A plus sign is skipped, not copied, because std::from_chars refuses a leading one.
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            out += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < end && isAsciiDigit(text[i])) {
        out += static_cast<char>(text[i].unicode());
        ++mantissaDigits;
        ++i;
    }
    // Either separator comes out as ".": where the system uses a comma, " +2,50 " becomes "2.50".
    if (i < end && (text[i] == QLatin1Char('.') || text[i] == otherPoint)) {
        out += '.';
        ++i;
        while (i < end && isAsciiDigit(text[i])) {
            out += static_cast<char>(text[i].unicode());
            ++mantissaDigits;
            ++i;
        }
    }
    // Digits on both sides of the separator count together, so a lone "." fails here.
    if (mantissaDigits == 0)
        return {};
    if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        out += 'e';
        ++i;
        if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            out += static_cast<char>(text[i].unicode());
            ++i;
        }
        int exponentDigits = 0;
        while (i < end && isAsciiDigit(text[i])) {
            out += static_cast<char>(text[i].unicode());
            ++exponentDigits;
            ++i;
        }
        if (exponentDigits == 0)
            return {};
    }
    // Text left over, such as a unit or a second separator, refuses the whole entry.
    if (i != end)
        return {};
    return out;
}

template <typename T> std::optional<T> parse(const QString& text) {
    const std::string ascii = normalise(text);
    if (ascii.empty())
        return std::nullopt;
    T value{};
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc{} || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<quint8> toByte(double whole) {
    if (whole < 0.0 || whole > 255.0)
        return std::nullopt;
    return static_cast<quint8>(whole);
}

} // namespace

std::optional<double> readNumber(const QString& text) {
    return parse<double>(text);
}

std::optional<float> readSingle(const QString& text) {
    return parse<float>(text);
}

// Floor keeps diff from being negative, also below zero. At exactly 0.5 the even neighbour wins:
// 2.5 gives 2 and 3.5 gives 4, while -0.5 has the odd floor -1 and so gives 0.
double roundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return floor;
    if (diff > 0.5)
        return floor + 1.0;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// "255.9" gives 255, but "-0.5" becomes -1 and is refused.
std::optional<quint8> FloorToByte(const QString& text) {
    const auto value = readNumber(text);
    if (!value)
        return std::nullopt;
    return toByte(std::floor(*value));
}

// "-0.5" gives 0, but "255.5" goes to the even 256 and is refused.
std::optional<quint8> RoundToByte(const QString& text) {
    const auto value = readNumber(text);
    if (!value)
        return std::nullopt;
    return toByte(roundHalfEven(*value));
}

} // namespace tlx::protocol
