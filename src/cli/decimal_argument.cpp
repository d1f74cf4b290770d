/*
 * Checks a number's syntax before protocol::readNumber converts it, and words the reason when a
 * text was refused.
 */
#include "cli/decimal_argument.h"

#include "cli/cli_text.h"
#include "protocol/entry.h"

#include <QRegularExpression>

namespace tlx::cli {
namespace {

// The entry rules' syntax with "." as the only decimal point.
const QRegularExpression& decimal() {
    // Accepts "5.", ".5" and "1e2"; a lone "." fails because a digit is required on one side.
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return pattern;
}

} // namespace

std::optional<double> decimalArgument(const QString& text) {
    if (!decimal().match(text).hasMatch())
        return std::nullopt;
    return protocol::readNumber(text);
}

// Meant for text that decimalArgument refused; it does not test that again. The comma is looked
// for first, so "1,5" gets the hint about the decimal point.
QString decimalProblem(const QString& text) {
    if (text.contains(QLatin1Char(',')))
        return Cli::tr("\"%1\" has a comma: write the decimal point as a point, such as 1.5.")
            .arg(text);
    static const QRegularExpression special(QStringLiteral("inf|nan|0x"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (special.match(text).hasMatch())
        return Cli::tr("\"%1\" is not a decimal number: inf, nan and hexadecimal are not "
                       "accepted.")
            .arg(text);
    return Cli::tr("\"%1\" is not a decimal number: give digits with a point, such as 1.5.")
        .arg(text);
}

} // namespace tlx::cli
