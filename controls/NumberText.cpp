/*
 * Turns doubles into plain decimal text and back. Plain and Fixed first take the value apart into
 * at most 15 significant digits and a power of ten; Fixed then rounds those digits as characters,
 * and both lay them out with the caller's separator. Integer bypasses that form and works on a
 * clamped 64-bit value. Parse goes the other way, filtering the text down to digits and points
 * before converting it.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace NumberText {
namespace {

// A finite value as 15 significant decimal digits d1 d2 ... d15 and the power
// of ten of d1.
struct Digits {
    bool negative = false;
    std::string digits;  // without trailing zeros; empty for zero
    int exponent = 0;
};

Digits Decompose(double value)
{
    Digits result;
    // Zero, NaN and the infinities share the empty digit string, so Plain gives "0" and Fixed with
    // 2 decimals "0,00".
    if (!std::isfinite(value) || value == 0.0) return result;
    char buf[64];
    // d.dddddddddddddde±x, independent of the C locale.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string text(buf, res.ptr);
    std::size_t pos = 0;
    if (text[pos] == '-') {
        result.negative = true;
        ++pos;
    }
    const std::size_t e = text.find('e');
    for (std::size_t i = pos; i < e; ++i) {
        if (text[i] != '.') result.digits.push_back(text[i]);
    }
    int exp = 0;
    // from_chars takes a leading minus but no plus, so a plus is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp);
    result.exponent = exp;
    while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
    return result;
}

// Writes the digits (first digit at power `exponent`) with `decimals`
// decimals; -1 decimals: as many as there are digits.
QString Compose(bool negative, const std::string& digits, int exponent, int decimals, QChar sep)
{
    const int count = static_cast<int>(digits.size());
    // A power outside the stored digits reads as 0: digits "5" with exponent 2 print as 500.
    auto digitAt = [&](int power) -> char {
        const int index = exponent - power;
        return index >= 0 && index < count ? digits[static_cast<std::size_t>(index)] : '0';
    };
    // Digits "1" with exponent -6 need 1 - 1 + 6 = 6 decimals, giving "0,000001"; "27" with
    // exponent 1 needs none.
    if (decimals < 0) decimals = std::max(0, count - 1 - exponent);
    QString out;
    // A value rounded away to nothing loses its minus: -0.001 with 2 decimals is "0,00".
    if (negative && count > 0) out += QLatin1Char('-');
    for (int power = std::max(exponent, 0); power >= 0; --power) out += QLatin1Char(digitAt(power));
    if (decimals > 0) {
        out += sep;
        for (int power = -1; power >= -decimals; --power) out += QLatin1Char(digitAt(power));
    }
    return out;
}

}  // namespace

QString Plain(double value, QChar sep)
{
    const Digits d = Decompose(value);
    if (d.digits.empty()) return QStringLiteral("0");
    return Compose(d.negative, d.digits, d.exponent, -1, sep);
}

QString Fixed(double value, int decimals, QChar sep)
{
    Digits d = Decompose(value);
    decimals = std::max(decimals, 0);
    // Round half away from zero at the last decimal place.
    const int kept = d.exponent + 1 + decimals;
    if (kept < static_cast<int>(d.digits.size())) {
        // 0.007 with 1 decimal gives kept = -1: the value is below half a unit of the last place
        // and becomes zero.
        if (kept < 0) {
            d.digits.clear();
        } else {
            const bool up = d.digits[static_cast<std::size_t>(kept)] >= '5';
            d.digits.resize(static_cast<std::size_t>(kept));
            if (up) {
                // The carry runs left through the nines. 9.996 with 2 decimals keeps "999", which
                // turns into "000"; a 1 goes in front and the exponent rises to 1, so the text is
                // "10,00".
                int i = kept - 1;
                while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
                    d.digits[static_cast<std::size_t>(i)] = '0';
                    --i;
                }
                if (i >= 0) {
                    ++d.digits[static_cast<std::size_t>(i)];
                } else {
                    d.digits.insert(d.digits.begin(), '1');
                    ++d.exponent;
                }
            }
            while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
        }
    }
    return Compose(d.negative, d.digits, d.exponent, decimals, sep);
}

QString Integer(double value)
{
    if (std::isnan(value)) return QStringLiteral("0");
    // 2^63 is exact as a double but one above the largest 64-bit integer, hence >= here and a
    // plain < at the lower end, which does fit.
    constexpr double two63 = 9223372036854775808.0;
    if (value >= two63) return QString::number(std::numeric_limits<std::int64_t>::max());
    if (value < -two63) return QString::number(std::numeric_limits<std::int64_t>::min());
    return QString::number(static_cast<std::int64_t>(std::trunc(value)));
}

double Parse(const QString& text, int separatorBudget, QChar sep)
{
    // The sign is taken from the whole text, including what the budget cuts off below.
    const bool negative =
        (text.contains(QLatin1Char('(')) && text.contains(QLatin1Char(')'))) || text.contains(QLatin1Char('-'));
    std::string kept;
    int budget = separatorBudget;
    for (const QChar c : text) {
        // With budget 1, "1,5,2" stops at the second separator and reads 1.5; with budget 0, "2,7"
        // reads 2; with -1 the first character already ends the loop.
        if (c == sep) --budget;
        if (budget < 0) break;
        if (c == sep)
            kept.push_back('.');
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            kept.push_back(static_cast<char>(c.unicode()));
    }
    if (kept.empty()) return 0.0;
    double value = 0.0;
    const auto res = std::from_chars(kept.data(), kept.data() + kept.size(), value);
    // A lone separator or a number too large for a double ends here as 0.
    if (res.ec != std::errc() || res.ptr != kept.data() + kept.size()) return 0.0;
    return negative ? -value : value;
}

}  // namespace NumberText
