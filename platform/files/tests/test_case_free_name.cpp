/*
 * Exercises FindCaseFree against a real folder, where the path asked for may differ in case from
 * the file on disk. The fixture fills a temporary folder with files and one directory, and a table
 * then pairs each asked name with the number of trailing characters whose case is free and the
 * file it should yield. The last test moves the process into that folder to look up bare names.
 */
#include "CaseFreeName.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using qzplatform::FindCaseFree;

constexpr std::size_t kWhole = std::string::npos;

namespace {

class CaseFreeName : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* name : {"fw.hex", "both.HEX", "both.hex", "Script.dat"}) std::ofstream(dir + name) << "x";
        fs::create_directory(dir + "folder.hex");
    }
};

TEST_F(CaseFreeName, FindsTheFileWhoseFreePartDiffersOnlyInCase)
{
    // The tail is counted from the end: with 4, "fw.HEX" has ".HEX" free and "fw" compared
    // exactly, while 6 frees all of it.
    struct Case {
        const char* asked;
        std::size_t caseFreeTail;
        const char* found;  // "" for none
    } cases[] = {
        {"fw.HEX", 4, "fw.hex"},       // only the extension differs
        {"FW.HEX", 4, ""},             // the stem must match as written
        {"FW.HEX", kWhole, "fw.hex"},  // the whole name free
        {"Fw.HEX", 6, "fw.hex"},
        {"both.HEX", 4, "both.HEX"},  // the exact name wins
        {"both.Hex", 4, "both.HEX"},  // several candidates: the first in byte order
        {"script.DAT", kWhole, "Script.dat"},
        {"folder.HEX", 4, ""},  // a directory is no file
        {"missing.HEX", 4, ""},
        {"fw.hex.HEX", 4, ""},
    };
    for (const Case& c : cases) {
        // An empty found must expect an empty result, not the folder's own path.
        const std::string expected = *c.found ? dir + c.found : std::string();
        EXPECT_EQ(FindCaseFree(dir + c.asked, c.caseFreeTail), expected) << c.asked;
    }
    EXPECT_EQ(FindCaseFree(dir + "nofolder/fw.hex"), "");
    EXPECT_EQ(FindCaseFree(dir), "");
}

TEST_F(CaseFreeName, ANameWithoutFolderIsLookedForInTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is put back for later tests.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(FindCaseFree("FW.HEX"), "fw.hex");
    EXPECT_EQ(FindCaseFree("fw.HEX", 4), "fw.hex");
    fs::current_path(before);
}

}  // namespace
