// Checking and converting Intel HEX record texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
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

struct Text {
    bool fits;
    std::string text;
    uint64_t line;
    bool operator==(const Text&) const = default;
};

void PrintTo(const Text& t, std::ostream* os) { *os << (t.fits ? "" : "(too long) ") << t.text << " @" << t.line; }

// Every text that the reader finds in content, counting from startLine; at most limit texts.
// endLine is the reader's line at the end, tookInput false when a call took no character.
struct ReadResult {
    std::vector<Text> texts;
    uint64_t endLine = 0;
    bool tookInput = true;
};

ReadResult ReadAll(const std::string& content, uint64_t startLine, size_t limit = 16)
{
    TextFile f(content);
    fwl::HexRecordReader reader;
    reader.Attach(f.file, 0, startLine);
    ReadResult r;
    while (!reader.AtEnd(UINT64_MAX) && r.texts.size() < limit) {
        const uint64_t before = reader.Position();
        char text[fwl::kHexMaxRecordText + 1];
        size_t length = 0;
        const bool fits = reader.Next(text, &length);
        if (reader.Position() <= before) r.tookInput = false;
        r.texts.push_back({fits, std::string(text, length), reader.Line()});
    }
    if (!reader.AtEnd(UINT64_MAX)) r.tookInput = false;
    r.endLine = reader.CurrentLine();
    return r;
}

// After Attach and after every Next the reader stands on the first character of a record text
// or reports the end: every call takes at least one character, also after a text longer than
// any record that ends exactly where the reader stopped in it.
TEST(HexRecordReader, EveryTextTakesInputUpToTheEnd)
{
    const std::string longest(fwl::kHexMaxRecordText, '0');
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
        const ReadResult r = ReadAll(tc.content, 1, tc.texts.size() + 1);
        EXPECT_TRUE(r.tookInput) << tc.what;
        EXPECT_EQ(r.texts, tc.texts) << tc.what;
    }
}

// A file under 4 GiB holds up to 2^32 lines: the count goes on past 2^31 and 2^32 (the reader
// starts near there, as it does inside a file that long).
TEST(HexRecordReader, CountsLinesPastThirtyTwoBits)
{
    struct Case {
        uint64_t startLine;
        std::string content;
        std::vector<Text> texts;
        uint64_t endLine;
    } cases[] = {
        {0xFFFFFFFF, "\n", {}, 0x100000000},
        {0xFFFFFFFF, "\n\n\n", {}, 0x100000002},
        {0x7FFFFFFF, "\n:00000001FF\n", {{true, ":00000001FF", 0x80000000}}, 0x80000001},
        {0xFFFFFFFE,
         ":00000001FF\n\n:00000001FF",
         {{true, ":00000001FF", 0xFFFFFFFE}, {true, ":00000001FF", 0x100000000}},
         0x100000000},
    };
    for (const Case& tc : cases) {
        const ReadResult r = ReadAll(tc.content, tc.startLine);
        EXPECT_EQ(r.texts, tc.texts) << tc.startLine;
        EXPECT_EQ(r.endLine, tc.endLine) << tc.startLine;
    }
}

// The check before a download names the line of the first damaged record, also past 2^31 and
// 2^32, and tells a sound file apart from one damaged in any line: a file of 2^32 - 1 empty lines
// is damaged in line 2^32. A stretch without any record is damaged.
TEST(HexRecords, CheckNamesTheDamagedLineInAFileOfAnyLength)
{
    constexpr uint64_t k32 = uint64_t(1) << 32;
    const std::string record = ":0400100012345678D8\n", end = ":00000001FF\n";
    struct Case {
        const char* what;
        uint64_t startLine;
        std::string content;
        std::optional<uint64_t> damaged;
    } cases[] = {
        {"empty", 1, "", 1},
        {"only line ends, the last one ends line 2^32 - 1", k32 - 1, "\n", k32},
        {"only blanks", k32 - 2, "\n \r\n\t", k32},
        {"no end record", k32 - 1, record + "\n" + record, k32 + 2},
        {"checksum in line 2^31", (k32 >> 1) - 1, record + ":0400140012345678D5\n" + end, k32 >> 1},
        {"checksum in line 2^32", k32 - 1, record + ":0400140012345678D5\n" + end, k32},
        {"same byte, other value", k32 - 3, record + "\n\n:0400100012345679D7\n" + end, k32},
        {"sound, ending in line 2^32", k32 - 1, record + end, std::nullopt},
        {"sound, ending in line 2^32 + 1", k32 - 1, record + "\n" + end, std::nullopt},
    };
    for (const Case& tc : cases) {
        TextFile f(tc.content);
        const fwl::HexRead read = fwl::ReadHexRecords(f.file, 0, tc.startLine, UINT64_MAX, tc.content.size(), true);
        EXPECT_EQ(read.status, tc.damaged ? fwl::HexRead::Damaged : fwl::HexRead::Sound) << tc.what;
        if (tc.damaged) {
            EXPECT_EQ(read.line, *tc.damaged) << tc.what;
        }
    }
}

// The records are read once, up to the length the file had when it was opened (end), and kept as
// they are sent: the converted records of the stretch, up to and with the end-of-file record. A
// file that ends before that length (cut while it is read, or a read that fails) has no image to
// send, wherever it ends; bytes past the length (a file that grew) are never read.
TEST(HexRecords, ReadingOnceKeepsThePiecesUpToTheFilesLength)
{
    const std::string record = ":0400100012345678D8\n", end = ":00000001FF\n";
    const std::string pieces = "3A 04 10 00 00 12 34 56 78 3A 00 00 00 01";
    struct Case {
        const char* what;
        std::string content;
        uint64_t length;  // of the file when it was opened
        uint64_t limit;
        bool wholeFile;
        fwl::HexRead::Status status;
        std::string pieces;
    } cases[] = {
        {"whole file", record + end + record, 100, UINT64_MAX, true, fwl::HexRead::Sound, pieces},
        {"cut at a line end", record, 100, UINT64_MAX, true, fwl::HexRead::Unreadable, ""},
        {"cut inside a record", record + ":0000", 100, UINT64_MAX, true, fwl::HexRead::Unreadable, ""},
        {"stretch cut at a line end", record, 100, 100, false, fwl::HexRead::Unreadable, ""},
        {"stretch up to the length", record + record, 20, 100, false, fwl::HexRead::Sound,
         "3A 04 10 00 00 12 34 56 78"},
        {"stretch grown by a damaged record", record + "junk", 20, UINT64_MAX, false, fwl::HexRead::Sound,
         "3A 04 10 00 00 12 34 56 78"},
        {"grown by a record before its end", record + record + end, 20, UINT64_MAX, true, fwl::HexRead::Damaged, ""},
    };
    for (const Case& tc : cases) {
        TextFile f(tc.content);
        std::vector<uint8_t> kept;
        const fwl::HexRead read = fwl::ReadHexRecords(f.file, 0, 1, tc.limit, tc.length, tc.wholeFile, &kept);
        EXPECT_EQ(read.status, tc.status) << tc.what;
        if (tc.status == fwl::HexRead::Sound) {
            EXPECT_EQ(qzplatform::HexText(kept), tc.pieces) << tc.what;
        }
    }
}

// The room given bounds the pieces kept: a file that needs more is too large, one that needs
// exactly as much is not.
TEST(HexRecords, ReadingOnceKeepsNoMoreThanTheRoomGiven)
{
    const std::string content = ":0400100012345678D8\n:00000001FF\n";
    for (size_t room : {size_t(13), size_t(14)}) {
        TextFile f(content);
        std::vector<uint8_t> kept;
        const fwl::HexRead read = fwl::ReadHexRecords(f.file, 0, 1, UINT64_MAX, content.size(), true, &kept, room);
        EXPECT_EQ(read.status, room < 14 ? fwl::HexRead::TooLarge : fwl::HexRead::Sound) << room;
        EXPECT_LE(kept.size(), room);
    }
}

}  // namespace
