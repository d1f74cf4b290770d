/*
 * Writes metric families and their samples as text into a buffer that grows on demand. A family's
 * header waits in pending_ until mark, called by each sample, sends it out through writeHeader.
 * The buffer may be longer than its text until finish cuts it to size_.
 */
#include "monitor/exposition_writer.h"

#include <charconv>
#include <cmath>

namespace tlx::monitor {

void ExpositionWriter::writeHeader() {
    for (const std::string_view part : {"# HELP ", pending_.name, " ", pending_.help, "\n# TYPE ",
                                        pending_.name, " ", pending_.type})
        add(part);
    add("\n");
    // Cleared only after the parts are written; without this, each further sample would repeat the
    // header.
    pending_ = {};
}

void ExpositionWriter::sample(std::string_view name, std::initializer_list<std::string_view> labels,
                              double value) {
    // Must come before the cursor is taken: writing the header moves size_ and may reallocate the
    // buffer.
    mark();
    // Room for the whole sample is made once, because put copies without checking.
    std::size_t length = name.size() + MostPerNumber;
    for (const std::string_view part : labels)
        length += part.size();
    room(static_cast<qsizetype>(length));
    char* cursor = out_.data() + size_;
    cursor = put(cursor, name);
    for (const std::string_view part : labels)
        cursor = put(cursor, part);
    *cursor++ = ' ';
    cursor = number(cursor, value);
    *cursor++ = '\n';
    size_ = cursor - out_.data();
}

// 16 significant digits in the shortest form, whatever the locale; the text format's names for
// the values that are no number. Whole numbers (counters, states) take the short way, which
// writes the same digits.
char* ExpositionWriter::number(char* cursor, double value) {
    if (std::isnan(value))
        return put(cursor, "NaN");
    if (std::isinf(value))
        return put(cursor, value > 0 ? "+Inf" : "-Inf");
    char* const end = cursor + MostPerNumber - 2;
    constexpr double WholeBelow = 1e15;
    // Negative zero is kept out, as the cast to long long would lose its sign.
    if (std::abs(value) < WholeBelow && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value)))
        return std::to_chars(cursor, end, static_cast<long long>(value)).ptr;
    return std::to_chars(cursor, end, value, std::chars_format::general, 16).ptr;
}

std::string escapedLabelValue(const QString& value) {
    std::string out;
    for (const char c : value.toStdString()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace tlx::monitor
