// Reading and writing Konfig.Cfg.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "TextFixture.h"

namespace {

class KonfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppFolder(folder.Path());
        KonfigA = 50;
        KonfigC = 1;
    }
    void TearDown() override
    {
        SetAppFolder("/nonexistent/");
        KonfigA = 50;
        KonfigC = 1;
        KonfigM = 3;
        LanguageIndex = 0;
        BuildTextFolder();
    }
    int Read(const std::string& content)
    {
        WriteBytes(folder.Path() + "Konfig.Cfg", content);
        return ReadKonfigCfg();
    }
    TempFolder folder;
};

TEST_F(KonfigFile, LineRules)
{
    struct Case {
        const char* content;
        int a, c, m, language;
    } cases[] = {
        {";L:2\r\n", 50, 1, 3, 0},           {"l:2\r\n", 50, 1, 3, 2},        {"a: 7\r\n", 7, 1, 3, 0},
        {"L:3\r\nL:7\r\n", 50, 1, 3, 0},     {"L:3\r\nL:x\n", 50, 1, 3, 0},   {"L:3\nL:\n", 50, 1, 3, 0},
        {"L:12\r\n", 50, 1, 3, 1},           {"M:2\r\n", 50, 1, 2, 0},        {"M:20\r\n", 50, 1, 2, 0},
        {"M:3\r\nM:\r\n", 50, 1, 3, 0},      {"M:2\r\nM:3\r\n", 50, 1, 2, 0}, {"A:-1\r\n", 65535, 1, 3, 0},
        {"A:70000\r\n", 4464, 1, 3, 0},      {"C:9\r\nA:5", 5, 9, 3, 0},  // last line without line end: three characters are enough
        {"A:5\r\nA:", 5, 1, 3, 0},                                        // "A:" alone is too short
        {" L:1\r\nLANG:1\r\n", 50, 1, 3, 0},                              // the colon must be the second character
        {"A:x\r\nX:1\r\n", 50, 1, 3, 0},                                  // no number: A keeps its value
        {"c:4\nL:4\r\n", 50, 4, 3, 4},                                    // either line end
        {"c:4\rL:4\r", 50, 4, 3, 0},  // a lone CR ends no line: "L:4" is not at its start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        KonfigA = 50;
        KonfigC = 1;
        KonfigM = 2;  // the reader starts M and the language afresh
        LanguageIndex = 4;
        EXPECT_EQ(Read(c.content), 1);
        EXPECT_EQ(KonfigA, c.a);
        EXPECT_EQ(KonfigC, c.c);
        EXPECT_EQ(KonfigM, c.m);
        EXPECT_EQ(LanguageIndex, c.language);
    }
}

TEST_F(KonfigFile, LongLinesAreReadInPiecesOf99)
{
    // 99 characters of comment, then "L:2" as the rest of the same line.
    std::string line = ";" + std::string(98, 'x') + "L:2\r\n";
    EXPECT_EQ(Read(line), 1);
    EXPECT_EQ(LanguageIndex, 2);
    std::string twoPieces = "L:3" + std::string(96, 'x') + "M:2\r\n";  // 99 characters, then the rest
    EXPECT_EQ(Read(twoPieces), 1);
    EXPECT_EQ(LanguageIndex, 3);
    EXPECT_EQ(KonfigM, 2);
}

TEST_F(KonfigFile, MissingFileKeepsDefaultsAndPointsToEnglish)
{
    LanguageIndex = 3;
    KonfigM = 2;
    EXPECT_EQ(ReadKonfigCfg(), 0);
    EXPECT_EQ(KonfigA, 50);
    EXPECT_EQ(KonfigC, 1);
    EXPECT_EQ(KonfigM, 3);
    EXPECT_EQ(LanguageIndex, 0);
    EXPECT_EQ(TextFolder, folder.Path() + "TEXTE_UNI/ENGLISH/");
}

TEST_F(KonfigFile, TextFolderFollowsTheLanguage)
{
    const char* expected[] = {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"};
    for (int l = 0; l < 5; ++l) {
        Read("L:" + std::to_string(l) + "\r\n");
        EXPECT_EQ(TextFolder, folder.Path() + "TEXTE_UNI/" + expected[l] + "/");
    }
}

TEST_F(KonfigFile, WritesExactlyFourLinesUnderTheOneName)
{
    ASSERT_EQ(Read("; old comment\r\nA:-1\r\nX:1\r\nc:7\r\nM:2\r\nL:1\r\n"), 1);
    LanguageIndex = 4;
    BuildTextFolder();
    ASSERT_EQ(WriteKonfigCfg(), 1);
    EXPECT_EQ(ReadBytes(folder.Path() + "Konfig.Cfg"), "A:65535\r\nC:7\r\nM:2\r\nL:4\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "Konfig.CFG"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "Konfig.Cfg.tmp"));
    // What was written is read back unchanged.
    KonfigA = 1;
    LanguageIndex = 0;
    EXPECT_EQ(ReadKonfigCfg(), 1);
    EXPECT_EQ(KonfigA, 65535);
    EXPECT_EQ(LanguageIndex, 4);
}

TEST_F(KonfigFile, FailedWriteLeavesTheOldFile)
{
    ASSERT_EQ(Read("L:1\r\n"), 1);
    // The new content does not fit: the file size limit stands in for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    LanguageIndex = 2;
    const int written = WriteKonfigCfg();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(ReadBytes(folder.Path() + "Konfig.Cfg"), "L:1\r\n");
    // A folder standing at the target is no file to replace.
    std::filesystem::remove(folder.Path() + "Konfig.Cfg");
    std::filesystem::create_directory(folder.Path() + "Konfig.Cfg");
    EXPECT_EQ(WriteKonfigCfg(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "Konfig.Cfg"));
}

}  // namespace
