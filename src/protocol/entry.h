#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tlx::protocol {

// How an operator's entry reads as a number, decided once for the whole tool:
// - surrounding blanks (spaces and tabs) are ignored;
// - an optional sign, decimal digits with an optional fraction (".5" and "5." count), and an
//   optional decimal exponent ("1e2");
// - the fraction separator is "." or the system's own decimal separator;
// - the value must be finite in double precision ("1e400", "inf" and "nan" do not read), and a
//   non-zero value too small for it ("1e-400") does not read either;
// - nothing else: no hex, no grouping, no full-width digits, no control characters.
std::optional<double> readNumber(const QString& text);

// The same syntax, rounded once to single precision; values beyond its range, or non-zero values
// below it ("1e-50"), do not read.
std::optional<float> readSingle(const QString& text);

// Rounds half-way values to the even neighbour.
double roundHalfEven(double value);

// Floor of the entry, when that lies in 0 to 255.
std::optional<quint8> FloorToByte(const QString& text);

// Nearest whole number of the entry (ties to even), when that lies in 0 to 255.
std::optional<quint8> RoundToByte(const QString& text);

} // namespace tlx::protocol
