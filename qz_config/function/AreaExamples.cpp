#include "function/AreaExamples.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "texts/Conversions.h"

std::array<double, 4> ExampleAreaValues(bool relative, int32_t mode, int32_t mirror, double a)
{
    std::array<double, 4> v{};
    if (relative) {
        v = {10, 5, 5, 10};
        return v;
    }
    if (mode == 7) {
        if (a >= 30)
            v = {a + 30, a + 20, a - 20, a - 30};
        else
            v = {a + 30, a + 20, std::trunc(a * 2 / 3), std::trunc(a / 3)};
    } else {
        v = {130, 120, 80, 70};
    }
    // With the mirror flag the absolute examples rise from left to right.
    if (mirror) v = {v[3], v[2], v[1], v[0]};
    return v;
}

QString FormatExampleValue(double value)
{
    if (value == 0) return QStringLiteral("0");  // also for -0
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    if (std::strchr(text, 'e')) {
        // Far outside the angles shown here; written out in full all the same.
        std::snprintf(text, sizeof text, "%.15f", value);
        char* end = text + std::strlen(text) - 1;
        while (end > text && *end == '0') *end-- = '\0';
        if (*end == '.') *end = '\0';
    }
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1Char('.'), QChar(DecimalSeparator));
    return s;
}
