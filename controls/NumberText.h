#pragma once
// Number <-> text conversions of the numeric edit field. Plain decimal texts
// only: no exponent, no thousands separators; `sep` is the decimal separator.

#include <QChar>
#include <QString>

namespace NumberText {

// The value rounded to 15 significant digits, written without exponent and
// without trailing zeros ("27", "0,5", "0,000001", "100000000000000000000").
QString Plain(double value, QChar sep);

// Fixed-point text with exactly `decimals` decimals, after rounding the value
// to 15 significant digits (digits beyond them are written as 0).
QString Fixed(double value, int decimals, QChar sep);

// The value truncated toward zero as a 64-bit integer; values beyond the
// 64-bit range give its nearest end, NaN gives 0.
QString Integer(double value);

// Reads a number the way the field does: the sign is "-" anywhere or a pair
// of brackets; digits and separators are kept while the separator budget
// (-1: none read, 0: integer, 1: one decimal part) has not run out, every
// other character is skipped. Anything unreadable gives 0.
double Parse(const QString& text, int separatorBudget, QChar sep);

}  // namespace NumberText
