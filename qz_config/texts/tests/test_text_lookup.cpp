// The record arithmetic of the language text files and the lookups on top of it.
#include <gtest/gtest.h>

#include "TextFixture.h"

namespace {

void Put(std::string& out, char16_t u)
{
    out.push_back(char(u & 0xFF));
    out.push_back(char(u >> 8));
}

// A section file built by hand: byte-order mark, then per record a key field of "KKKK",
// the text field exactly as given (padded with "#" to the width) and closing units "ZZZ".
// The last record may be cut short by `cutLast` units.
std::string RawFile(unsigned width, const std::vector<std::u16string>& fields, size_t cutLast = 0)
{
    std::string out("\xFF\xFE", 2);
    for (const auto& f : fields) {
        for (int i = 0; i < 4; ++i) Put(out, u'K');
        std::u16string field = f;
        field.resize(width, u'#');
        for (char16_t u : field) Put(out, u);
        for (int i = 0; i < 3; ++i) Put(out, u'Z');
    }
    out.resize(out.size() - 2 * cutLast);
    return out;
}

class TextLookup : public TextFixture {};

TEST_F(TextLookup, FindsRecordsByPositionAlone)
{
    WriteBytes(TextFolder + "DISK_TXT.TXT", RawFile(50, {u"zero|", u"one|", u"two|"}));
    EXPECT_EQ(std::u16string(GetDiskText(0, false)), u"zero");
    EXPECT_EQ(std::u16string(GetDiskText(2, false)), u"two");
    // The text of number n starts at byte 114 n + 10 for width 50.
    std::string bytes = ReadBytes(TextFolder + "DISK_TXT.TXT");
    EXPECT_EQ(bytes.substr(114 * 2 + 10, 6), std::string("t\0w\0o\0", 6));
}

TEST_F(TextLookup, EveryFailureGivesTheNotFoundText)
{
    WriteBytes(TextFolder + "ERR_HOST.TXT", RawFile(80, {u"a|", u"b|"}));
    // The last record without its closing units still reads; one cut into its text field does not.
    WriteBytes(TextFolder + "ERR_COMM.TXT", RawFile(80, {u"a|", u"last|"}, 3));
    WriteBytes(TextFolder + "ERR_QZR.TXT", RawFile(80, {u"a|", u"cut|"}, 4));
    struct Case {
        const char16_t* section;
        int16_t number;
        const char16_t* expected;
    } cases[] = {
        {u"ERR_HOST", 1, u"b"},
        {u"ERR_HOST", 2, u"TXT$NOT$FOUND!"},   // beyond the last record
        {u"ERR_HOST", -1, u"TXT$NOT$FOUND!"},  // negative number
        {u"ERR_HOST", 32767, u"TXT$NOT$FOUND!"},
        {u"ERR_COMM", 1, u"last"},
        {u"ERR_QZR", 0, u"a"},
        {u"ERR_QZR", 1, u"TXT$NOT$FOUND!"},   // file ends inside the text field
        {u"STAT_QZR", 0, u"TXT$NOT$FOUND!"},  // missing file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.section) + " " + std::to_string(c.number));
        EXPECT_EQ(std::u16string(GetSectionText(c.number, c.section, 80)), c.expected);
    }
    uint8_t failed = 0;
    char16_t buffer[81];
    ReadTextRecord(80, u"ERR_HOST", 5, buffer, &failed);
    EXPECT_EQ(failed, 1);
    ReadTextRecord(80, u"ERR_HOST", 0, buffer, &failed);
    EXPECT_EQ(failed, 0);
}

TEST_F(TextLookup, AFileLongerThanEveryRecordANumberCanNameIsTakenAsUnreadable)
{
    // As long as a file can be that holds record 32767 of the widest section whole: it reads to
    // its last record.
    std::string bytes = RawFile(80, {u"first|"});
    bytes.resize(kLanguageTextFileMaxBytes, '\0');
    const size_t last = 2 + 2 * (size_t(32767) * (255 + 7) + 4);
    const std::string lastText("l\0a\0s\0t\0|\0", 10);
    bytes.replace(last, lastText.size(), lastText);
    WriteBytes(TextFolder + "ERR_HOST.TXT", bytes);
    EXPECT_EQ(std::u16string(GetSectionText(0, u"ERR_HOST", 80)), u"first");
    EXPECT_EQ(std::u16string(GetSectionText(32767, u"ERR_HOST", 255)), u"last");
    // One byte more and it is no language file: none of its texts is used.
    bytes.push_back('\0');
    WriteBytes(TextFolder + "ERR_HOST.TXT", bytes);
    ForgetTextFiles();
    EXPECT_EQ(std::u16string(GetSectionText(0, u"ERR_HOST", 80)), TEXT_NOT_FOUND);
    EXPECT_EQ(std::u16string(GetSectionText(32767, u"ERR_HOST", 255)), TEXT_NOT_FOUND);
}

TEST_F(TextLookup, FileIsKeptOnceReadAndANewLanguageReadsItsOwn)
{
    const std::string english = TextFolder;
    WriteBytes(english + "DISK_TXT.TXT", RawFile(50, {u"File|", u"Edit|"}));
    EXPECT_EQ(std::u16string(GetDiskText(0, false)), u"File");
    // Once read, the texts come from memory.
    std::filesystem::remove(english + "DISK_TXT.TXT");
    EXPECT_EQ(std::u16string(GetDiskText(1, false)), u"Edit");

    LanguageIndex = 1;
    BuildTextFolder();
    ASSERT_NE(TextFolder, english);
    WriteBytes(TextFolder + "DISK_TXT.TXT", RawFile(50, {u"Datei|", u"Bearbeiten|"}));
    EXPECT_EQ(std::u16string(GetDiskText(1, false)), u"Bearbeiten");

    // Back to English: its file is read again, as it is now.
    WriteBytes(english + "DISK_TXT.TXT", RawFile(50, {u"File|", u"Edit again|"}));
    LanguageIndex = 0;
    BuildTextFolder();
    EXPECT_EQ(std::u16string(GetDiskText(1, false)), u"Edit again");
    // A replaced file is read again once the kept files are dropped.
    WriteBytes(english + "DISK_TXT.TXT", RawFile(50, {u"File|", u"Edit once more|"}));
    ForgetTextFiles();
    EXPECT_EQ(std::u16string(GetDiskText(1, false)), u"Edit once more");
}

TEST_F(TextLookup, MissingLanguageFolderGivesTheNotFoundText)
{
    LanguageIndex = 3;
    BuildTextFolder();
    EXPECT_EQ(std::u16string(GetDiskText(0, true)), u"TXT$NOT$FOUND!");
    EXPECT_EQ(std::u16string(GetStatText(0)), u"TXT$NOT$FOUND!");
}

TEST_F(TextLookup, TextEndsAtTheFirstBarOrZero)
{
    std::u16string full(50, u'x');
    full[49] = u'y';
    std::u16string withZero = u"ab";
    withZero += u'\0';
    withZero += u"cd|";
    WriteBytes(TextFolder + "DISK_TXT.TXT", RawFile(50, {full, u"|rest", u"ab|cd|ef", withZero}));
    EXPECT_EQ(std::u16string(GetDiskText(0, false)), full);  // no "|": all 50 units
    EXPECT_EQ(std::u16string(GetDiskText(1, false)), u"");
    EXPECT_EQ(std::u16string(GetDiskText(2, false)), u"ab");
    EXPECT_EQ(std::u16string(GetDiskText(3, false)), u"ab");
}

TEST_F(TextLookup, RemovesOnlyTheFirstAmpersandOnRequest)
{
    struct Case {
        const char16_t* stored;
        const char16_t* removed;
    } cases[] = {
        {u"&File", u"File"}, {u"Save &as", u"Save as"}, {u"Tools&", u"Tools"},
        {u"A&&B", u"A&B"},   {u"a&b&c", u"ab&c"},       {u"plain", u"plain"},
    };
    std::vector<std::u16string> fields;
    for (const auto& c : cases) fields.push_back(std::u16string(c.stored) + u"|");
    WriteBytes(TextFolder + "DISK_TXT.TXT", RawFile(50, fields));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(std::u16string(GetDiskText(int16_t(i), true)), cases[i].removed);
        EXPECT_EQ(std::u16string(GetDiskText(int16_t(i), false)), cases[i].stored);
    }
}

TEST_F(TextLookup, StatTextTurnsTildeIntoLineFeedAndBackslashIntoTab)
{
    WriteBytes(TextFolder + "STAT_TXT.TXT", RawFile(120, {u"one~two|", u"a~b~c\\d\\e|", u"plain text|"}));
    EXPECT_EQ(std::u16string(GetStatText(0)), u"one\ntwo");
    EXPECT_EQ(std::u16string(GetStatText(1)), u"a\nb\nc\td\te");
    EXPECT_EQ(std::u16string(GetStatText(2)), u"plain text");
    // GetSectionText leaves them alone.
    EXPECT_EQ(std::u16string(GetSectionText(1, u"STAT_TXT", 120)), u"a~b~c\\d\\e");
}

TEST_F(TextLookup, EveryLookupReturnsTheOneSharedBuffer)
{
    WriteNumbered("DISK_TXT", 50, 3);
    const char16_t* first = GetDiskText(1, false);
    EXPECT_EQ(std::u16string(first), u"DISK_TXT 1");
    const char16_t* second = GetDiskText(2, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::u16string(first), u"DISK_TXT 2");
    EXPECT_EQ(DiskText(3, false), u"DISK_TXT 3");
}

TEST_F(TextLookup, WidestFieldFillsTheBuffer)
{
    std::u16string full(255, u'w');
    WriteBytes(TextFolder + "WIDE.TXT", RawFile(255, {u"x|", full}));
    EXPECT_EQ(std::u16string(LookupText(255, u"WIDE", 1, false)), full);
    EXPECT_EQ(TextBuffer[255], u'\0');
}

TEST_F(TextLookup, JoinStatTextsAppendsUpToFourTexts)
{
    WriteBytes(TextFolder + "STAT_TXT.TXT", RawFile(120, {u"t0~|", u"t1\\|", u"t2|", u"t3|", u"t4|"}));
    std::u16string joined = u"untouched";
    EXPECT_EQ(JoinStatTexts(joined, 0, 1), 0);
    EXPECT_EQ(joined, u"untouched");
    EXPECT_EQ(JoinStatTexts(joined, 2, 0, 1), 2);
    EXPECT_EQ(joined, u"t0\nt1\t");
    EXPECT_EQ(JoinStatTexts(joined, 6, 1, 2, 3, 4), 6);
    EXPECT_EQ(joined, u"t1\tt2t3t4");
}

}  // namespace
