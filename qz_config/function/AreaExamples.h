#pragma once
// The example values of the area dialog: how limits of the chosen kind would look, in row order
// 2b, 1b, 1a, 2a. They depend only on the area kind, the function's mode, the mirror flag and
// the object angle (degrees), never on the limits typed.
#include <QString>
#include <array>
#include <cstdint>

std::array<double, 4> ExampleAreaValues(bool relative, int32_t mode, int32_t mirror, double objectAngle);

// A number in the general decimal form: at most 15 significant digits, no trailing zeros, no
// decimal point for whole numbers, no digit grouping and no exponent; the locale's separator.
QString FormatExampleValue(double value);
