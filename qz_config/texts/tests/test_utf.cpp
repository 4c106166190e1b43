#include <gtest/gtest.h>

#include "texts/Conversions.h"

TEST(Utf, RoundTripsBmpAndSupplementaryCharacters)
{
    const std::u16string cases[] = {u"", u"Konfig.Cfg", u"Größe", u"工具監視", u"\U0001F527 tool"};
    for (const auto& s : cases) EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
}

TEST(Utf, ReplacesMalformedInput)
{
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");  // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xFF"
                          "b"),
              u"\uFFFDb");                                // invalid lead byte
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
}

TEST(Utf, RefusesOverlongFormsEncodedSurrogatesAndValuesBeyondUnicode)
{
    // An overlong "/" or NUL must not turn into the character it disguises (a path or a
    // text would then hold a separator or an end the bytes did not show).
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF"
                          "b"),
              u"a\uFFFD\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xE0\x80\xAF"), u"\uFFFD\uFFFD\uFFFD");
    // An encoded surrogate, and a value beyond U+10FFFF, which has no UTF-16 form.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    // The limits themselves are characters.
    EXPECT_EQ(Utf8ToUtf16("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
    EXPECT_EQ(Utf8ToUtf16("\xEF\xBF\xBD\xC2\x80"), u"\uFFFD\u0080");
}
