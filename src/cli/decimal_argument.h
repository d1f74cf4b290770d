#pragma once

#include <QString>

#include <optional>

namespace tlx::cli {

// A decimal number given on the command line, read the same way in every locale: an optional
// sign, digits with "." as the decimal point, an optional exponent ("1e2"). A comma, inf, nan,
// hexadecimal and anything else are refused.
std::optional<double> decimalArgument(const QString& text);

// Why the text is no such number, for a message.
QString decimalProblem(const QString& text);

} // namespace tlx::cli
