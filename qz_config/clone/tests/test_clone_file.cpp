// The clone file's format: the header lines in the writer's exact forms, the header check, the
// parsing of the clone values, the line reader, the article numbers, and the preview.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "TextFixture.h"
#include "clone/CloneFile.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"

using namespace clonefile;

namespace {

// Each number is narrowed to the width of its field: major, minor and patch keep 8 bits and build
// 16, so build 300 fits while patch 300 would become 44.
DeviceVersionRecord Version(int major, int minor, int patch, int build = 0)
{
    DeviceVersionRecord v;
    v.major = uint8_t(major);
    v.minor = uint8_t(minor);
    v.patch = uint8_t(patch);
    v.build = uint16_t(build);
    return v;
}

// A complete clone file: the header text, the marker, the length and the checksum over
// `bodySize` bytes of body (all four sections when large enough).
std::string MakeClone(const std::string& text, size_t bodySize = 0x20100 - 256 + 40)
{
    // The order of the steps matters: the length is written once the file has its final size, and
    // the checksum last, over all other bytes.
    std::string f = text;
    // Pads the text with zeros to the header size, or cuts a longer text there. The zeros also
    // leave the checksum byte at 0 until it is computed.
    f.resize(kHeaderSize, '\0');
    for (size_t i = 0; i < bodySize; ++i) f += char(i * 7 + 3);
    f.replace(kMarkerOffset, 4, "CLNS");
    const uint32_t n = uint32_t(f.size());
    // Low byte first. With the default body the file has 0x20128 bytes, stored as 28 01 02 00.
    for (int i = 0; i < 4; ++i) f[kLengthOffset + i] = char(n >> (8 * i));
    uint8_t sum = 0;
    for (char c : f) sum = uint8_t(sum + uint8_t(c));
    // The two's complement of the sum, so that all bytes of the file add up to 0 modulo 256: a sum
    // of 0x3A stores 0xC6.
    f[kChecksumOffset] = char(uint8_t(0 - sum));
    return f;
}

const char* kText = "VF:F619_117.06.123.HEX\nFI:line A\nVH:1.32.01 16.08.2017\nVB:1.05.00\nVA:00000021\nVL:1.5\n"
                    "DA:5300619\n";

// The clone values and the memo hooks are globals shared by the tests, so SetUp gives them known
// starting values. The hooks collect the shown lines in `memo` in place of a window.
class CloneFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* app = std::getenv("QZ_APP_DIR");
        // A fatal failure here keeps googletest from running the test body; TearDown still runs.
        ASSERT_TRUE(app);
        TextFolder = std::string(app) + "/TEXTE_UNI/ENGLISH/";
        CloneHeaderMemo.Clear = [this] { memo.clear(); };
        CloneHeaderMemo.Append = [this](const std::u16string& line) { memo.push_back(Utf16ToUtf8(line)); };
        CloneFamilyValue = 0x20;
        CloneArticleNumber.clear();
        CloneArticleNumberCut = false;
        CloneFirmwareVersion = {};
        CloneLoaderVersion = {};
    }
    void TearDown() override
    {
        // The hooks hold this fixture's `this`, so they must go before the fixture is destroyed.
        CloneHeaderMemo = {};
        BuildTextFolder();
    }
    std::string Put(const std::string& name, const std::string& bytes)
    {
        WriteBytes(folder.Path() + name, bytes);
        return folder.Path() + name;
    }
    // A bare header without marker, length or checksum: enough for ParseCloneHeader, though
    // CheckCloneHeader refuses a file without the marker.
    static std::array<uint8_t, kHeaderSize> Header(const std::string& text)
    {
        std::array<uint8_t, kHeaderSize> h{};
        // A shorter text leaves zeros behind it; a longer one is cut at the header size.
        std::memcpy(h.data(), text.data(), std::min<size_t>(text.size(), kHeaderSize));
        return h;
    }

    TempFolder folder;
    std::vector<std::string> memo;
};

TEST_F(CloneFileTest, HeaderLinesInTheWritersExactForms)
{
    struct Case {
        std::string got, want;
    } cases[] = {
        {CloneVfLine(5300619, Version(1, 17, 6, 123)), "VF:F619_117.06.123.HEX\n"},
        {CloneVfLine(5300619, Version(1, 18, 0, 77)), "VF:F619_118.HEX\n"},  // patch 0: no build either
        {CloneVfLine(5300627, Version(2, 3, 4, 5)), "VF:F627_203.04.005.HEX\n"},
        {CloneVfLine(12345, Version(1, 18, 0)), "VF:F345_118.HEX\n"},  // "%07d": 0012345
        {CloneFiLine(u"line A"), "FI:line A\n"},
        {CloneFiLine(u""), "FI:\n"},
        {CloneFiLine(u"Gr\u00fc\u00dfe \u20ac"), "FI:Gr\xfc\xdf"
                                                 "e \x80\n"},  // Windows-1252
        {CloneFiLine(u"two\nlines"), "FI:two lines\n"},
        {CloneFiLine(std::u16string(90, u'x')), "FI:" + std::string(80, 'x') + "\n"},
        {CloneVhLine(u"1.32.01 16.08.2017"), "VH:1.32.01 16.08.2017\n"},
        {CloneVbLine(Version(1, 5, 0)), "VB:1.05.00\n"},
        {CloneVbLine(Version(1, 6, 3)), "VB:1.06.03\n"},
        {CloneVaLine(0x24), "VA:00000024\n"},
        {CloneVaLine(0xABCDEF12), "VA:abcdef12\n"},
        {CloneVlLine(1, 5), "VL:1.5\n"},
        {CloneVlLine(1, 10), "VL:1.:\n"},  // one character each, also above 9
        {CloneDaLine("5817033"), "DA:5817033\n"},
        {CloneBootImageName(Version(1, 5, 0)), "QZ9_FirmLoad/F618_105.bin"},
        {CloneBootImageName(Version(1, 5, 3)), "QZ9_FirmLoad/F618_10503.bin"},
        {CloneFirmwareFileName("VF:F619_118.HEX\n"), "F619_118.HEX"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(CloneFileTest, ArticleNumberOfType)
{
    // 17 and 36 lie just above the known types 16 and 32 to 35. A type without an article number
    // gives seven zeros.
    const std::pair<int, const char*> cases[] = {{16, "5817031"}, {32, "5817032"}, {33, "5817033"}, {34, "5817034"},
                                                 {35, "5817035"}, {17, "0000000"}, {36, "0000000"}, {64, "0000000"}};
    for (auto [type, article] : cases) EXPECT_EQ(ArticleNumberOfType(type), article) << type;
}

TEST_F(CloneFileTest, NextHeaderLineFindsTheLineFeedOnlyWithinItsLimit)
{
    // 127 and 128 straddle the limit: a line feed at index 127 is the 128th byte and is still
    // found, one at index 128 is not.
    for (size_t at : {size_t(0), size_t(127), size_t(128), size_t(200)}) {
        std::string text(at, 'a');
        text += "\nrest";
        // A preset value shows that a failed search leaves `line` alone.
        std::string line = "untouched";
        char* next = NextHeaderLine(text.data(), text.size(), line, kLineLimit);
        if (at < 128) {
            ASSERT_NE(next, nullptr) << at;
            EXPECT_EQ(line, std::string(at, 'a'));
            EXPECT_STREQ(next, "rest");
        } else {
            EXPECT_EQ(next, nullptr) << at;
            EXPECT_EQ(line, "untouched");
        }
    }
    std::string noFeed = "VF:F619_118.HEX";
    std::string line;
    EXPECT_EQ(NextHeaderLine(noFeed.data(), noFeed.size(), line, kLineLimit), nullptr);
    // The explicit length keeps the zero byte in the string. A zero before the line feed ends the
    // search, although a line feed follows.
    std::string zeroFirst("VF\0\n", 4);
    EXPECT_EQ(NextHeaderLine(zeroFirst.data(), zeroFirst.size(), line, kLineLimit), nullptr);
}

TEST_F(CloneFileTest, CheckCloneHeaderAcceptsOnlyACompleteUndamagedFile)
{
    const std::string good = MakeClone(kText);
    uint8_t header[kHeaderSize] = {};
    ASSERT_EQ(CheckCloneHeader(Put("good.clns", good), header), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), kHeaderSize), good.substr(0, kHeaderSize));

    // Most entries keep the other checks satisfied, so that one rule has to refuse them. The
    // appended zero byte leaves the sum at 0 and only the stored length disagrees; MakeClone gives
    // the file with FI first a correct length, marker and sum.
    struct Case {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"256 bytes, a perfect header", MakeClone(kText, 0)},
        {"one byte more", good + '\0'},
        {"a body byte changed",
         [&] {
             std::string b = good;
             // The sum becomes 1, while the length and the marker still fit.
             b[70000] = char(b[70000] + 1);
             return b;
         }()},
        {"a header byte changed",
         [&] {
             std::string b = good;
             // The '1' of "F619" becomes '7': still a well-formed VF line, but the sum is 6 too
             // high.
             b[5] = '7';
             return b;
         }()},
        {"no marker",
         [&] {
             std::string b = good;
             b[224] = 'X';
             // 'X' is 21 above 'C', so this byte goes down by 21.
             b[255] = char(b[255] + ('C' - 'X'));  // the sum stays 0
             return b;
         }()},
        {"no VF line first", MakeClone(std::string("FI:x\n") + kText)},
        {"empty", ""},
    };
    for (const auto& c : bad) EXPECT_EQ(CheckCloneHeader(Put("bad.clns", c.bytes), header), 0) << c.what;
    EXPECT_EQ(CheckCloneHeader(folder.Path() + "missing.clns", header), 0);
    // On POSIX systems a folder can be opened for reading, but reading bytes from it fails.
    EXPECT_EQ(CheckCloneHeader(folder.Path(), header), 0) << "a folder";

    // A write-protected clone is only read: it passes.
    const std::string protectedPath = Put("protected.clns", good);
    ::chmod(protectedPath.c_str(), 0444);
    EXPECT_EQ(CheckCloneHeader(protectedPath, header), 1);
}

TEST_F(CloneFileTest, ParseCloneHeaderShowsEveryLineAndSetsTheFourValues)
{
    ParseCloneHeader(Header(kText).data());
    EXPECT_EQ(memo, (std::vector<std::string>{"VF:F619_117.06.123.HEX", "FI:line A", "VH:1.32.01 16.08.2017",
                                              "VB:1.05.00", "VA:00000021", "VL:1.5", "DA:5300619"}));
    // The digits are read as hexadecimal: "00000021" is 33, not 21.
    EXPECT_EQ(CloneFamilyValue, 0x21u);
    EXPECT_EQ(CloneArticleNumber, "5300619");
    EXPECT_EQ(CloneFirmwareVersion.major, 1);
    EXPECT_EQ(CloneFirmwareVersion.minor, 17);
    EXPECT_EQ(CloneFirmwareVersion.patch, 6);
    EXPECT_EQ(CloneFirmwareVersion.build, 123);
    EXPECT_EQ(CloneLoaderVersion.minor, 5);

    // Patch 0: patch and build become 0. A tag twice: the later line wins.
    memo.clear();
    // The values of the first parse are still set, so patch 6 and build 123 must be overwritten
    // with 0, not just left alone.
    ParseCloneHeader(Header("VF:F619_118.HEX\nVA:00000012\nVA:00000044\nDA:x\xe9 more\n").data());
    EXPECT_EQ(CloneFirmwareVersion.minor, 18);
    EXPECT_EQ(CloneFirmwareVersion.patch, 0);
    EXPECT_EQ(CloneFirmwareVersion.build, 0);
    EXPECT_EQ(CloneFamilyValue, 0x44u);
    // The value ends at the first space and keeps its raw Windows-1252 byte; only the memo line is
    // converted.
    EXPECT_EQ(CloneArticleNumber, "x\xe9");
    EXPECT_EQ(memo.back(), "DA:x\u00e9 more");  // shown from Windows-1252

    // A missing line keeps its value; a word over 19 characters is cut and marked.
    ParseCloneHeader(Header("VF:F619_118.HEX\nDA:12345678901234567890\n").data());
    EXPECT_EQ(CloneFamilyValue, 0x44u);
    // Of the 20 digits the first 19 stay, and the final 0 is dropped.
    EXPECT_EQ(CloneArticleNumber, "1234567890123456789");
    EXPECT_TRUE(CloneArticleNumberCut);
}

TEST_F(CloneFileTest, ParseCloneHeaderTakesLinesOnlyWithinThe256Bytes)
{
    // The last piece without its line feed inside the header is neither shown nor parsed.
    std::string text = "VF:F619_118.HEX\n";
    // The first line takes 16 bytes, so 236 'x' and then three 'y' fill the header up to offset
    // 254. The second line is thus 239 characters long.
    text += std::string(255 - text.size() - 3, 'x');
    text.resize(255, 'y');
    std::array<uint8_t, kHeaderSize> h = Header(text);
    h[255] = '\n';  // a line feed at offset 255 still ends a line
    ParseCloneHeader(h.data());
    ASSERT_EQ(memo.size(), 2u);
    // Emptied by hand, so that the next count holds only the lines of the second parse.
    memo.clear();
    h[255] = 'z';  // the line feed would be at 256: no second line
    ParseCloneHeader(h.data());
    EXPECT_EQ(memo.size(), 1u);
}

TEST_F(CloneFileTest, PreviewShowsTheHeaderOrSaysNoCloneFile)
{
    // A value other than 32, so that the check below can tell a reset by the preview from a value
    // left over.
    CloneFamilyValue = 0x44;
    PreviewCloneHeader(Put("a.clns", MakeClone("VF:F619_118.HEX\nDA:1\n")));
    EXPECT_EQ(memo, (std::vector<std::string>{"VF:F619_118.HEX", "DA:1"}));
    EXPECT_EQ(CloneFamilyValue, 0x20u) << "a header without VA leaves the preview's 32";

    // One byte short of a header. The memo must then hold the message alone, without the lines of
    // the preview before it.
    PreviewCloneHeader(Put("short.clns", std::string(255, 'V')));
    EXPECT_EQ(memo, std::vector<std::string>{Utf16ToUtf8(DiskText(345, false))});
    // Long enough for a header, but without any header line.
    PreviewCloneHeader(Put("other.clns", std::string(300, 'x')));
    EXPECT_EQ(memo, std::vector<std::string>{Utf16ToUtf8(DiskText(345, false))});
    // A file that cannot be opened empties the memo and shows no message; the extra line proves
    // the emptying.
    memo.push_back("stale");
    PreviewCloneHeader(folder.Path() + "missing.clns");
    EXPECT_TRUE(memo.empty());
}

}  // namespace
