#include <gtest/gtest.h>

#include "texts/Conversions.h"

TEST(Utf, RoundTripsBmpAndSupplementaryCharacters)
{
    const std::u16string cases[] = {u"", u"Konfig.Cfg", u"Größe", u"工具監視", u"\U0001F527 tool"};
    for (const auto& s : cases) EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
}

TEST(Utf, ReplacesMalformedInput)
{
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");        // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xFF" "b"), u"\uFFFDb");      // invalid lead byte
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
}
