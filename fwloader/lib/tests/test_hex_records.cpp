// Checking and converting Intel HEX record texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HexRecords.h"
#include "HexText.h"

namespace {

std::string Piece(const char* text, fwl::HexCheck* check = nullptr, bool* eof = nullptr)
{
    uint8_t piece[fwl::kHexMaxPiece] = {};
    uint16_t len = 0;
    bool end = false;
    fwl::HexCheck c = fwl::ConvertHexRecord(text, std::strlen(text), piece, &len, &end);
    if (check) *check = c;
    if (eof) *eof = end;
    if (c != fwl::HexCheck::Ok) return "";
    return qzplatform::HexText(std::vector<uint8_t>(piece, piece + len));
}

TEST(HexRecords, ConvertsEveryRecordType)
{
    struct Case {
        const char* text;
        const char* piece;
        bool eof;
    } cases[] = {
        {":0400100012345678D8", "3A 04 10 00 00 12 34 56 78", false},
        {":020000040801F1", "3A 02 00 00 04 01 08", false},
        {":00000001FF", "3A 00 00 00 01", true},
        {":02000000abcd86", "3A 02 00 00 00 AB CD", false},
        {":020000021200EA", "3A 02 00 00 02 00 12", false},
        {":0400000312345678E5", "3A 04 00 00 03 34 12 78 56", false},
        {":04000005000000CD2A", "3A 04 00 00 05 CD 00 00 00", false},
    };
    for (const Case& tc : cases) {
        fwl::HexCheck check;
        bool eof = false;
        EXPECT_EQ(Piece(tc.text, &check, &eof), tc.piece) << tc.text;
        EXPECT_EQ(check, fwl::HexCheck::Ok) << tc.text;
        EXPECT_EQ(eof, tc.eof) << tc.text;
    }
}

TEST(HexRecords, RefusesDamagedRecords)
{
    struct Case {
        std::string text;
        fwl::HexCheck check;
    } cases[] = {
        {":0400100012345678D9", fwl::HexCheck::Checksum},
        {"0400100012345678D8", fwl::HexCheck::Syntax},
        {":04001000123456G8D8", fwl::HexCheck::Syntax},
        {":0400100012345678D", fwl::HexCheck::Syntax},
        {":05001000123456783A", fwl::HexCheck::Length},  // count larger than its data
        {":0300100012345678D9", fwl::HexCheck::Length},  // count smaller than its data
        {":00000001", fwl::HexCheck::Syntax},
        {":00000006FA", fwl::HexCheck::Type},
        {":01000001AA54", fwl::HexCheck::Type},  // end record with data
        {":0100000408F3", fwl::HexCheck::Type},  // extended address of one byte
        {":" + std::string(fwl::kHexMaxRecordText, '0'), fwl::HexCheck::TooLong},
    };
    for (const Case& tc : cases) {
        fwl::HexCheck check;
        Piece(tc.text.c_str(), &check);
        EXPECT_EQ(check, tc.check) << tc.text;
    }
}

TEST(HexRecords, AcceptsTheLongestRecord)
{
    std::string text = ":FF000000";
    unsigned sum = 0xFF;
    for (int i = 0; i < 255; ++i) {
        text += "01";
        sum += 1;
    }
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    text += cs;
    fwl::HexCheck check;
    std::string piece = Piece(text.c_str(), &check);
    EXPECT_EQ(check, fwl::HexCheck::Ok);
    EXPECT_EQ(piece.size(), 260u * 3 - 1);
}

// A file with the given content, read from its start.
struct TextFile {
    explicit TextFile(const std::string& content) : file(std::tmpfile())
    {
        std::fwrite(content.data(), 1, content.size(), file);
        std::rewind(file);
    }
    ~TextFile() { std::fclose(file); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* file;
};

// After Attach and after every Next the reader stands on the first character of a record text
// or reports the end: every call takes at least one character, also after a text longer than
// any record that ends exactly where the reader stopped in it.
TEST(HexRecordReader, EveryTextTakesInputUpToTheEnd)
{
    const std::string longest(fwl::kHexMaxRecordText, '0');
    struct Text {
        bool fits;
        std::string text;
        uint64_t line;
    };
    struct Case {
        const char* what;
        std::string content;
        std::vector<Text> texts;
    } cases[] = {
        {"two records", " :00000001FF\r\n\n\t:00000001FF \n", {{true, ":00000001FF", 1}, {true, ":00000001FF", 3}}},
        {"only blanks", "\n \n", {}},
        {"one too long at the end", ":" + longest, {{false, ":" + longest.substr(1), 1}}},
        {"one too long, then blanks", ":" + longest + " \n\n", {{false, ":" + longest.substr(1), 1}}},
        {"one too long, then a record",
         ":" + longest + "\n:00000001FF",
         {{false, ":" + longest.substr(1), 1}, {true, ":00000001FF", 2}}},
        {"two too long", ":" + longest + "0", {{false, ":" + longest.substr(1), 1}, {true, "0", 1}}},
    };
    for (const Case& tc : cases) {
        TextFile f(tc.content);
        fwl::HexRecordReader reader;
        reader.Attach(f.file, 0, 1);
        std::vector<Text> texts;
        while (!reader.AtEnd(UINT64_MAX) && texts.size() <= tc.texts.size()) {
            const uint64_t before = reader.Position();
            char text[fwl::kHexMaxRecordText + 1];
            size_t length = 0;
            const bool fits = reader.Next(text, &length);
            EXPECT_GT(reader.Position(), before) << tc.what;
            texts.push_back({fits, std::string(text, length), static_cast<uint64_t>(reader.Line())});
        }
        ASSERT_EQ(texts.size(), tc.texts.size()) << tc.what;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].fits, tc.texts[i].fits) << tc.what << " " << i;
            EXPECT_EQ(texts[i].text, tc.texts[i].text) << tc.what << " " << i;
            EXPECT_EQ(texts[i].line, tc.texts[i].line) << tc.what << " " << i;
        }
        EXPECT_TRUE(reader.AtEnd(UINT64_MAX)) << tc.what;
    }
}

}  // namespace
