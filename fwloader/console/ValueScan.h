// Reading numbers and words from switch values the way formatted input reads
// them: leading white space skipped, the value ends at the first character that
// does not belong to it. A value without a number gives 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fwldr {

inline bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

inline bool HexDigitValue(char c, uint32_t& v)
{
    if (c >= '0' && c <= '9')
        v = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        v = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        v = static_cast<uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// Decimal with optional sign; the result wraps modulo 2^32. `ok` tells whether
// digits were found.
inline int32_t ScanDecimal(std::string_view v, bool* ok = nullptr)
{
    std::size_t i = 0;
    while (i < v.size() && IsScanSpace(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    uint32_t value = 0;
    bool any = false;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        value = value * 10u + static_cast<uint32_t>(v[i++] - '0');
        any = true;
    }
    if (ok) *ok = any;
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// Hexadecimal with an optional 0x prefix and at most maxDigits digits.
inline uint32_t ScanHex(std::string_view v, int maxDigits, bool* ok = nullptr)
{
    std::size_t i = 0;
    while (i < v.size() && IsScanSpace(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    uint32_t d = 0;
    if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X') && i + 2 < v.size() &&
        HexDigitValue(v[i + 2], d)) {
        i += 2;
    }
    uint32_t value = 0;
    int digits = 0;
    while (i < v.size() && digits < maxDigits && HexDigitValue(v[i], d)) {
        value = (value << 4) | d;
        ++i;
        ++digits;
    }
    if (ok) *ok = digits > 0;
    if (negative) value = 0u - value;
    return value;
}

// A blank-free word.
inline std::string ScanWord(std::string_view v)
{
    std::size_t i = 0;
    while (i < v.size() && IsScanSpace(v[i])) ++i;
    std::size_t j = i;
    while (j < v.size() && !IsScanSpace(v[j])) ++j;
    return std::string(v.substr(i, j - i));
}

}  // namespace fwldr
