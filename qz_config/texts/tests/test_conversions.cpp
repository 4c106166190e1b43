// Values in hundredths and tenths, bit texts, file length and Windows-1252 texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "texts/Conversions.h"

namespace {

// Sets the global DecimalSeparator for one scope. The destructor puts the point back even when an
// ASSERT leaves the test early, so later tests still see it.
struct SeparatorGuard {
    explicit SeparatorGuard(char16_t s) { DecimalSeparator = s; }
    ~SeparatorGuard() { DecimalSeparator = u'.'; }
};

// The comparisons are exact, so the result must be the double nearest to the decimal value.
// Multiplying 3 by 0.1, for instance, would give slightly more than 0.3 and fail.
TEST(Conversions, HundredthsAndTenthsToDouble)
{
    EXPECT_EQ(HundredthsToDouble(1), 0.01);
    EXPECT_EQ(HundredthsToDouble(35), 0.35);
    EXPECT_EQ(HundredthsToDouble(-32767), -327.67);
    EXPECT_EQ(HundredthsToDouble(2147483647), 21474836.47);
    EXPECT_EQ(TenthsToDouble(3), 0.3);
    EXPECT_EQ(TenthsToDouble(-15), -1.5);
}

TEST(Conversions, DoubleToHundredthsRoundsToTheNearestHundredth)
{
    // 0.29 * 100 lies just below 29, so plain truncation would give 28. Halves round away from
    // zero, values beyond int32_t stop at its limits, and NaN gives 0.
    struct Case {
        double x;
        int32_t expected;
    } cases[] = {
        {0.29, 29},      {-0.29, -29},      {0.57, 57},         {1.15, 115},       {0.5, 50},    {2.5, 250},
        {327.67, 32767}, {-1.239, -124},    {0.999, 100},       {0.005, 1},        {-0.005, -1}, {0.004, 0},
        {0.0, 0},        {3e10, INT32_MAX}, {-3e10, INT32_MIN}, {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleToHundredths(c.x), c.expected) << c.x;
}

TEST(Conversions, HundredthsSurviveTheRoundTrip)
{
    // The counter is 64 bits wide because the last step goes past INT32_MAX, which would overflow
    // an int32_t.
    for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 9973) {
        ASSERT_EQ(DoubleToHundredths(HundredthsToDouble(int32_t(v))), v);
    }
    // The stride misses INT32_MAX, so the limits and the values prone to truncation are tested on
    // their own.
    for (int32_t v : {INT32_MIN, INT32_MAX, -1, 0, 1, 29, 57, 115})
        EXPECT_EQ(DoubleToHundredths(HundredthsToDouble(v)), v);
}

TEST(Conversions, TextToHundredths)
{
    SeparatorGuard comma(u',');
    // Point and comma both count as separator, whatever DecimalSeparator says. The digits are
    // joined without scaling, so "12,3" gives 123 and not 1230, and a second separator ends the
    // number. A text without a separator gives 99.
    struct Case {
        const char16_t* text;
        int32_t expected;
    } cases[] = {
        {u"1,50", 150}, {u"1.50", 150}, {u"1,234.56", 1234}, {u"-0,05", -5},     {u" 2,00", 200},
        {u"", 99},      {u"12", 99},    {u"12,3", 123},      {u"12,345", 12345}, {u"abc,1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToHundredths(c.text), c.expected) << Utf16ToUtf8(c.text);
}

TEST(Conversions, FormatHundredthsAndTenths)
{
    EXPECT_EQ(std::u16string(FormatHundredths(0)), u"0.00");
    EXPECT_EQ(std::u16string(FormatHundredths(5)), u"0.05");
    EXPECT_EQ(std::u16string(FormatHundredths(-5)), u"-0.05");
    // INT32_MIN has no positive counterpart in 32 bits, so a formatter that simply negates the
    // value would fail here.
    EXPECT_EQ(std::u16string(FormatHundredths(INT32_MIN)), u"-21474836.48");
    EXPECT_EQ(std::u16string(FormatHundredths(INT32_MAX)), u"21474836.47");
    EXPECT_EQ(std::u16string(FormatTenths(0)), u"0.0");
    EXPECT_EQ(std::u16string(FormatTenths(-15)), u"-1.5");
    SeparatorGuard comma(u',');
    // The pointer is kept on purpose, to show below that the next call changes its text.
    const char16_t* first = FormatHundredths(123456);
    EXPECT_EQ(std::u16string(first), u"1234,56");
    EXPECT_EQ(std::u16string(FormatTenths(7)), u"0,7");
    EXPECT_EQ(std::u16string(first), u"0,7");  // one shared buffer
    // Text and value agree for every value.
    for (int32_t v : {INT32_MIN, -100001, -5, 0, 7, 99999, INT32_MAX})
        EXPECT_EQ(TextToHundredths(FormatHundredths(v)), v);
}

TEST(Conversions, BitsToText)
{
    // The old content shows that the text is replaced, not appended to.
    std::u16string text = u"old";
    // The value is binary 110. A last argument of 1 writes the lowest bit first, 0 the highest
    // first.
    BitsToText(0x0006, text, 3, 1);
    EXPECT_EQ(text, u"011");
    BitsToText(0x0006, text, 3, 0);
    EXPECT_EQ(text, u"110");
    // Bits above the requested count are ignored.
    BitsToText(0xFF00, text, 8, 1);
    EXPECT_EQ(text, u"00000000");
    BitsToText(0x0001, text, 8, 1);
    EXPECT_EQ(text, u"10000000");
    BitsToText(0x0001, text, 8, 0);
    EXPECT_EQ(text, u"00000001");
    BitsToText(0x8001, text, 16, 0);
    EXPECT_EQ(text, u"1000000000000001");
    BitsToText(0xFFFF, text, 0, 0);
    EXPECT_EQ(text, u"");
}

TEST(Conversions, GetFileLengthKeepsThePosition)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetFileLength(f), 0);
    std::fputs("0123456789", f);
    // Moves away from the end, so a length call that fails to restore the position is noticed.
    std::fseek(f, 4, SEEK_SET);
    EXPECT_EQ(GetFileLength(f), 10);
    EXPECT_EQ(std::ftell(f), 4);
    std::fclose(f);
}

TEST(Conversions, WindowsCodePage1252)
{
    char ansi[16];
    // The count is in characters and leaves out the terminating zero.
    EXPECT_EQ(WideToAnsi(ansi, sizeof ansi, u"Größe €5"), 8);
    // The literal is split because a hex escape takes every hex digit that follows: "\xDFe" would
    // be read as one escape.
    EXPECT_EQ(std::string(ansi), "Gr\xF6\xDF"
                                 "e \x80"
                                 "5");
    // The last character is a surrogate pair in UTF-16, and each half gives its own "?".
    EXPECT_EQ(WideToAnsi(u"工具 \U0001F527"), "?? ?");  // characters the code page lacks
    char16_t wide[16];
    // Byte 0x81 has no character in the code page and comes back as "?".
    EXPECT_EQ(AnsiToWide(wide, 16,
                         "Gr\xF6\xDF"
                         "e \x80\x81"),
              8);
    EXPECT_EQ(std::u16string(wide), u"Größe €?");
    EXPECT_EQ(AnsiToWide("\x9F\xFF"), u"Ÿÿ");
}

TEST(Conversions, CodePageConversionsStayInsideTheDestination)
{
    std::u16string long600(600, u'x');
    // One byte more than the size passed on; its "#" must survive.
    char ansi[513];
    std::fill(std::begin(ansi), std::end(ansi), '#');
    // 511 characters fit, since the terminating zero takes the last of the 512 places.
    EXPECT_EQ(WideToAnsi(ansi, 512, long600), 511);
    EXPECT_EQ(ansi[511], '\0');
    EXPECT_EQ(ansi[512], '#');
    EXPECT_EQ(WideToAnsi(ansi, 512, u""), 0);
    EXPECT_EQ(ansi[0], '\0');
    char16_t wide[5];
    EXPECT_EQ(AnsiToWide(wide, 4, "abcdef"), 3);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(WideToAnsi(ansi, 0, u"abc"), 0);
    // The overload that returns a string has no such limit.
    EXPECT_EQ(WideToAnsi(long600).size(), 600u);
    EXPECT_EQ(GetWindowsNtVersion(), 2);
}

}  // namespace
