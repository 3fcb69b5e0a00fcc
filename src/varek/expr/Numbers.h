#pragma once

// Number conversions shared by the formula languages and the painting of
// values, and the white space of the formula languages. None of them
// depends on the process locale: "." is the decimal separator everywhere.

#include <cstdint>

#include <QString>
#include <QStringView>

namespace varek {

// The white space both formula languages skip at the start of a formula
// (and the infix one at its end too): blanks, tabs and line breaks. Other
// spaces (U+00A0, a form feed, U+2028) are ordinary characters there.
constexpr bool IsFormulaSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Truncates toward zero into a 32-bit signed integer. NaN, the infinities
// and values outside the 32-bit range give INT32_MIN, as the x86 conversion
// instruction does ("integer indefinite"); C++ leaves them undefined.
int32_t TruncToInt32(double v);

// Rounds to the nearest single-precision value, as a double. Beyond the
// float range the result is an infinity (IEEE rounding), never undefined.
double RoundToSingle(double v);

// The C library's strtod in the "C" locale, on UTF-16 text: leading white
// space, an optional sign, then a decimal or hexadecimal number with an
// optional exponent, or "inf", "infinity", "nan". Text that does not begin
// like a number gives 0. When consumed is given it receives the number of
// characters converted (0 for no number). Overflow gives an infinity.
double StrToDouble(QStringView text, qsizetype* consumed = nullptr);

// A leading decimal integer: digits only, no sign, no white space; no digits
// give 0. Saturates at INT32_MAX.
int32_t LeadingDigits(QStringView text);

// The shortest decimal text that reads back as exactly v ("0.1", "7",
// "1e+300"); "inf", "-inf" and "nan" for the non-finite values.
QString ShortestText(double v);

}  // namespace varek
