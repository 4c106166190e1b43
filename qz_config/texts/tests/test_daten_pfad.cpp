// The data-source descriptor and the program folder.
#include <gtest/gtest.h>

#include "texts/Conversions.h"
#include "texts/DatenPfad.h"

namespace {

// CurrentDataPath is global, so it is reset after each test to keep one test's path out of the
// next.
class DataPath : public ::testing::Test {
protected:
    void TearDown() override { CurrentDataPath = TDatenPfad(); }
};

TEST_F(DataPath, SourceSuffix)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // The path is set although a device source must not show it.
    CurrentDataPath.FilePath = "/app/CD_DATA/LINE4.CDX";
    EXPECT_EQ(GetDataSourceSuffix(), u" / Controller");
    CurrentDataPath.SourceKind = SOURCE_FILE;
    EXPECT_EQ(GetDataSourceSuffix(), u" / LINE4.CDX");
    CurrentDataPath.SourceKind = SOURCE_NONE;
    // Without a slash the complete path counts as the file name.
    CurrentDataPath.FilePath = "NEWFILE";
    EXPECT_EQ(GetDataSourceSuffix(), u" / NEWFILE");
}

TEST_F(DataPath, ExtractBaseName)
{
    // Fifteen characters are the longest accepted base name; sixteen give 0 and an empty name. A
    // path without a file name still succeeds, and a dot in a folder name does not start an
    // extension.
    struct Case {
        const char* path;
        const char* base;
        int result;
    } cases[] = {
        {"/app/CD_DATA/ABCDEFGHIJKLMNO.SP", "ABCDEFGHIJKLMNO", 1},
        {"/app/CD_DATA/ABCDEFGHIJKLMNOP.SP", "", 0},
        {"/app/CD_DATA/", "", 1},
        {"/app/Old.Sets/SET", "SET", 1},
        {"/app/CD_DATA/Größe.SP", "Größe", 1},
    };
    for (const auto& c : cases) {
        // The old value shows that BaseName is overwritten in every case, failure included.
        CurrentDataPath.BaseName = "stale";
        CurrentDataPath.FilePath = c.path;
        EXPECT_EQ(ExtractBaseName(), c.result) << c.path;
        EXPECT_EQ(CurrentDataPath.BaseName, c.base) << c.path;
    }
}

TEST_F(DataPath, ReplaceBaseName)
{
    // The new name is longer than the one it replaces, and the extension must stay.
    CurrentDataPath.BaseName = "LONGERNAME";
    CurrentDataPath.FilePath = "/app/CD_DATA/A.SP";
    EXPECT_NE(ReplaceBaseName(), 0);
    EXPECT_EQ(CurrentDataPath.FilePath, "/app/CD_DATA/LONGERNAME.SP");
    // With no file name to replace, the call returns 0 and leaves the path alone.
    CurrentDataPath.FilePath = "/app/CD_DATA/";
    EXPECT_EQ(ReplaceBaseName(), 0);
    EXPECT_EQ(CurrentDataPath.FilePath, "/app/CD_DATA/");
}

TEST_F(DataPath, AppFolderEndsInSlashAndFitsItsAnsiCopy)
{
    SetAppFolder("/opt/qz");
    EXPECT_EQ(AppFolder, "/opt/qz/");
    EXPECT_STREQ(AppFolderAnsi, "/opt/qz/");
    // Longer than AppFolderAnsi can hold: the copy is cut to fill the array up to its terminating
    // zero.
    std::string deep = "/" + std::string(400, 'd') + "/";
    SetAppFolder(deep);
    EXPECT_EQ(AppFolder, deep);  // no length limit on the folder itself
    EXPECT_EQ(std::string(AppFolderAnsi).size(), sizeof AppFolderAnsi - 1);
    // TearDown resets only CurrentDataPath, so the global folder is set back here.
    SetAppFolder("/nonexistent/");
}

}  // namespace
