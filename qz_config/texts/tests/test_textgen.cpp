// The generator of the language text files: the bytes it writes and the sources it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "TextFixture.h"

namespace {

// The exit code is -1 when the shell did not end normally, which matches neither the 0 nor the 1
// the tests expect.
struct GenResult {
    int exitCode;
    std::string errors;
};

// Each test gets its own source and output folder: Source() fills the first, Generate() runs the
// real generator program on both and returns its exit code with what it wrote to stderr.
class Generator : public ::testing::Test {
protected:
    void Source(const std::string& relative, const std::string& content) { WriteBytes(src.Path() + relative, content); }
    GenResult Generate()
    {
        std::string log = out.Path() + "errors.log";
        // The single quotes keep each path one shell word; a path holding a quote itself would
        // break the command.
        std::string command =
            std::string("'") + QZ_TEXTGEN + "' '" + src.Path() + "' '" + out.Path() + "' 2>'" + log + "'";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(log)};
    }
    TempFolder src, out;
};

const char* kLanguages[] = {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"};
const char* kSections[] = {"DISK_TXT", "STAT_TXT", "ERR_HOST", "ERR_COMM", "ERR_QZR", "STAT_QZR"};

TEST_F(Generator, WritesFixedRecordsWithFillersForEveryLanguageAndSection)
{
    // Text 2 stands in both files with the same texts, which is accepted; the comment line and the
    // CRLF ending must not reach the records.
    Source("DISK_TXT/a.tsv", "# comment\n2\tTwo\tZwei\t二\tDue\tDos\r\n");
    Source("DISK_TXT/b.tsv", "0\tZero\tNull\tゼロ\tZero\tCero\n2\tTwo\tZwei\t二\tDue\tDos\n");
    Source("ERR_HOST/x.tsv", "1\t" + std::string(80, 'e') + "\td\tj\ti\ts\n");
    GenResult run = Generate();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Only two sections have sources here, yet all 5 x 6 = 30 files must exist.
    for (const char* lang : kLanguages)
        for (const char* section : kSections)
            EXPECT_TRUE(std::filesystem::exists(out.Path() + lang + "/" + section + ".TXT")) << lang << section;

    std::string disk = ReadBytes(out.Path() + "DEUTSCH/DISK_TXT.TXT");
    // A 2-byte mark, then records 0 to 2 of 114 bytes each; number 1 has no source but still takes
    // its place.
    ASSERT_EQ(disk.size(), 2u + 3u * 114u);
    EXPECT_EQ(disk.substr(0, 2), "\xFF\xFE");
    // Offset 10 is the mark plus the 8 bytes ahead of the text in its record. The explicit length
    // is needed because the literal holds NUL bytes, at which a plain conversion would stop.
    EXPECT_EQ(disk.substr(10, 10), std::string("N\0u\0l\0l\0|\0", 10));
    EXPECT_EQ(disk.substr(114 + 10, 2), std::string("|\0", 2));  // filler: the empty text
    EXPECT_EQ(disk.substr(2 * 114 + 10, 10), std::string("Z\0w\0e\0i\0|\0", 10));

    // A text that fills the whole field has no "|".
    std::string err = ReadBytes(out.Path() + "ENGLISH/ERR_HOST.TXT");
    ASSERT_EQ(err.size(), 2u + 2u * 174u);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(err.substr(174 + 10 + 2 * i, 2), std::string("e\0", 2));

    // The lookups read this global folder, so it is cleared again below to keep later tests
    // unaffected.
    TextFolder = out.Path() + "JAPAN/";
    EXPECT_EQ(std::u16string(GetDiskText(2, false)), u"二");
    EXPECT_EQ(std::u16string(GetDiskText(1, false)), u"");
    EXPECT_EQ(std::u16string(GetSectionText(0, u"STAT_QZR", 80)), u"TXT$NOT$FOUND!");  // empty section: no records
    TextFolder.clear();
}

TEST_F(Generator, RefusesSourcesThatWouldGiveWrongFiles)
{
    // In the second and third cases the UTF-16 unit contains the byte 0D (U+300D) or 1A (U+1A00),
    // a carriage return or Ctrl-Z to a byte-wise reader. 40000 exceeds 32767, the int16_t maximum.
    struct Case {
        const char* file;
        std::string content;
        const char* message;
    } cases[] = {
        {"DISK_TXT/long.tsv", "7\t" + std::string(51, 'x') + "\ta\tb\tc\td\n",
         "long.tsv:1: error: the ENGLISH text has 51 units"},
        {"ERR_QZR/cr.tsv", "# c\n3\ta\tb\t\xE3\x80\x8D\tc\td\n", "cr.tsv:2: error: the JAPAN text holds U+300D"},
        {"ERR_QZR/eof.tsv", "3\ta\tb\t\xE1\xA8\x80\tc\td\n", "U+1A00"},
        {"STAT_TXT/missing.tsv", "3\ta\tb\tc\td\n", "missing.tsv:1: error: expected a number and 5 texts"},
        {"STAT_TXT/empty.tsv", "3\ta\t\tc\td\te\n", "the text for DEUTSCH is missing"},
        {"STAT_TXT/bar.tsv", "3\ta|b\tb\tc\td\te\n", "holds \"|\""},
        {"STAT_TXT/number.tsv", "x3\ta\tb\tc\td\te\n", "is not a text number"},
        {"STAT_TXT/big.tsv", "40000\ta\tb\tc\td\te\n", "is not a text number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A file left from the previous case would make the run fail by itself and hide whether
        // this one is refused.
        std::filesystem::remove_all(src.Path());
        std::filesystem::create_directories(src.Path());
        Source(c.file, c.content);
        GenResult run = Generate();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
}

TEST_F(Generator, RefusesOneNumberWithTwoTexts)
{
    Source("DISK_TXT/a.tsv", "5\tMode\tModus\tモード\tModo\tModo\n");
    Source("DISK_TXT/b.tsv", "5\tMode\tModus\tモード\tModo\tModalidad\n");
    GenResult run = Generate();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("b.tsv:1: error: text 5 differs from the one in"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("a.tsv:1"), std::string::npos) << run.errors;
    // A conflict must leave no output file for the section, not one holding either text.
    EXPECT_FALSE(std::filesystem::exists(out.Path() + "ENGLISH/DISK_TXT.TXT"));
}

}  // namespace
