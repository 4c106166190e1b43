// Conversions between values in hundredths or tenths, doubles and texts, and small text helpers.
#include "texts/Conversions.h"

#include <cmath>
#include <cstring>
#include <limits>

char16_t DecimalSeparator = u'.';

namespace {

// The one result buffer of FormatHundredths and FormatTenths. A returned pointer shows the new
// text after the next call of either, so copy the first result before formatting a second value.
char16_t FormatBuffer[32];

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t From1252(unsigned char b)
{
    // Outside 0x80..0x9F the code page agrees with Unicode, so the byte is the code point. Inside,
    // the table decides: 0x80 gives U+20AC, while 0x81 has no entry and gives "?".
    if (b < 0x80 || b >= 0xA0) return b;
    char16_t u = kHigh1252[b - 0x80];
    return u ? u : u'?';
}

char To1252(char32_t cp)
{
    // U+0080..U+009F are left out here on purpose: their byte values belong to the table's
    // characters, so these controls end as "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] && kHigh1252[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

// Integer conversion as a C library reads it: blanks, an optional sign, digits up to the
// first other character; clamped to the 32-bit range.
int32_t ReadInteger(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i] - u'0');
        // Holding v at 2^32 keeps any number of digits from overflowing 64 bits, yet leaves it
        // beyond the 32-bit range for both signs, so the limits below still apply: "99999999999"
        // ends as 2147483647.
        if (v > int64_t(1) << 32) v = int64_t(1) << 32;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The exact decimal value of v / 10^decimals, with the separator in place of the point.
const char16_t* FormatScaled(int32_t v, int decimals)
{
    int64_t scale = decimals == 2 ? 100 : 10;
    // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
    int64_t a = v;
    bool negative = a < 0;
    if (negative) a = -a;
    char text[32];
    // The sign is printed on its own since the whole part can be zero: -5 with two decimals gives
    // 0 and 05, hence "-0.05".
    std::snprintf(text, sizeof text, decimals == 2 ? "%s%lld.%02lld" : "%s%lld.%01lld", negative ? "-" : "",
                  static_cast<long long>(a / scale), static_cast<long long>(a % scale));
    size_t n = 0;
    for (; text[n]; ++n) FormatBuffer[n] = text[n] == '.' ? DecimalSeparator : char16_t(text[n]);
    FormatBuffer[n] = u'\0';
    return FormatBuffer;
}

}  // namespace

double HundredthsToDouble(int32_t v) { return v / 100.0; }

double TenthsToDouble(int32_t v) { return v / 10.0; }

int32_t DoubleToHundredths(double x)
{
    double scaled = std::round(x * 100.0);  // nearest hundredth, halves away from zero
    // NaN fails both comparisons below, and converting it or an out-of-range double to an integer
    // is undefined, so all three tests must come before the cast.
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

int32_t TextToHundredths(std::u16string_view text)
{
    std::u16string s(text);
    size_t at = s.find(DecimalSeparator);
    if (at == std::u16string::npos) at = s.find(u'.');
    // Dropping the separator does the scaling: "12.34" becomes "1234", read as 1234 hundredths.
    // This relies on two digits after the separator, as "12.5" would give 125.
    if (at != std::u16string::npos)
        s.erase(at, 1);
    else
        s = u"99.99";
    return ReadInteger(s);
}

const char16_t* FormatHundredths(int32_t v) { return FormatScaled(v, 2); }

const char16_t* FormatTenths(int32_t v) { return FormatScaled(v, 1); }

void BitsToText(uint16_t bits, std::u16string& text, uint16_t count, int lowestFirst)
{
    text.clear();
    if (count > 16) count = 16;
    for (uint16_t i = 0; i < count; ++i) {
        // With bits = 3 and count = 4, lowestFirst gives "1100", otherwise "0011".
        unsigned bit = lowestFirst ? i : count - 1u - i;
        text.push_back((bits >> bit) & 1 ? u'1' : u'0');
    }
}

int32_t GetFileLength(std::FILE* file)
{
    // The caller's read position is remembered and put back after the jump to the end. Failure
    // gives -1, and a length beyond 32 bits is capped.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    if (end < 0) return -1;
    return end > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(end);
}

int WideToAnsi(char* dst, size_t dstSize, std::u16string_view src)
{
    if (!dst || dstSize == 0) return 0;
    size_t n = 0;
    for (size_t i = 0; i < src.size() && n + 1 < dstSize; ++i) {
        char32_t cp = src[i];
        // A surrogate pair is joined into one code point so that it yields a single "?" instead of
        // two. A lone surrogate also becomes "?".
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < src.size() && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            ++i;
        }
        dst[n++] = To1252(cp);
    }
    dst[n] = '\0';
    return int(n);
}

int AnsiToWide(char16_t* dst, size_t dstSize, std::string_view src)
{
    if (!dst || dstSize == 0) return 0;
    size_t n = 0;
    for (size_t i = 0; i < src.size() && n + 1 < dstSize; ++i) dst[n++] = From1252(static_cast<unsigned char>(src[i]));
    dst[n] = u'\0';
    return int(n);
}

std::string WideToAnsi(std::u16string_view src)
{
    // Each source unit yields at most one byte, so the source length plus the terminator is enough
    // and nothing is cut; the resize then drops the terminator and the places freed by surrogate
    // pairs.
    std::string out(src.size() + 1, '\0');
    int n = WideToAnsi(out.data(), out.size(), src);
    out.resize(size_t(n));
    return out;
}

std::u16string AnsiToWide(std::string_view src)
{
    std::u16string out(src.size() + 1, u'\0');
    int n = AnsiToWide(out.data(), out.size(), src);
    out.resize(size_t(n));
    return out;
}

int GetWindowsNtVersion() { return 2; }
