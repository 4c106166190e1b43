// Saving a configuration file: the file form of the image and the safe replacement.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "StagedTexts.h"
#include "testsupport/ScriptedPrompts.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, so the tests can count directory entries to find
// leftovers.
class ConfigFileWriter : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/qz_transfer_file_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::vector<uint8_t> Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static int32_t At(const std::vector<uint8_t>& b, size_t off)
    {
        // Reads a little-endian value. The top byte is widened to unsigned before the shift, so
        // that bytes FF FF FF FF come out as -1 without shifting into the sign of an int.
        return static_cast<int32_t>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (uint32_t(b[off + 3]) << 24));
    }
    fs::path dir;
};

}  // namespace

// Three header settings differ between memory and file: InFunc1 of 1 and InFunc3 of 3 are stored
// as -1, and MacId 0 and 63 trade places. The third case shows other values passing through
// unchanged.
TEST_F(ConfigFileWriter, FileFormOfThreeSettings)
{
    struct Case {
        int32_t in1, in3, mac;
        int32_t file1, file3, fileMac;
    };
    const Case cases[] = {
        {1, 3, 63, -1, -1, 0},
        {4, 8, 0, 4, 8, 63},
        {5, 6, 17, 5, 6, 17},
    };
    for (const Case& c : cases) {
        ConfigImage image{};
        image.Header.Version = 0x3443;
        image.Header.InFunc1 = c.in1;
        image.Header.InFunc3 = c.in3;
        image.Header.MacId = c.mac;
        image.Functions[511].Used = 1;
        image.Functions[511].Counter = 0x01020304;
        const fs::path path = dir / "TEST.CDX";
        ASSERT_TRUE(WriteConfigFile(path.string(), image));
        const auto bytes = Read(path);
        // The size is the header's 552 bytes plus 512 functions of 184 bytes: 552 + 94208 = 94760.
        ASSERT_EQ(bytes.size(), 94760u);
        EXPECT_EQ(At(bytes, 168), c.file1);
        EXPECT_EQ(At(bytes, 172), c.file3);
        EXPECT_EQ(At(bytes, 200), c.fileMac);
        EXPECT_EQ(At(bytes, 0), 0x3443);
        // The last function starts at 552 + 184 * 511 = 94576, so these two checks would catch a
        // wrong record size or a shifted array.
        EXPECT_EQ(At(bytes, 552 + 184 * 511), 1);
        EXPECT_EQ(At(bytes, 552 + 184 * 511 + 84), 0x01020304);
        // The image itself keeps its values.
        EXPECT_EQ(image.Header.InFunc1, c.in1);
        EXPECT_EQ(image.Header.MacId, c.mac);
    }
}

TEST_F(ConfigFileWriter, ReplacesTheTargetWholeAndLeavesNoTemporaryFile)
{
    const fs::path path = dir / "KEEP.CDX";
    {
        std::ofstream(path, std::ios::binary) << "old content";
    }
    // Sets mode 0640, so that a replacement created with default permissions would show up in the
    // comparison below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ConfigImage image{};
    ASSERT_TRUE(WriteConfigFile(path.string(), image));
    EXPECT_EQ(fs::file_size(path), 94760u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // One entry means that the target is alone in the folder; a temporary file left behind would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ConfigFileWriter, FailureLeavesTheOldFile)
{
    // A folder that cannot be written: the old file stays as it was.
    const fs::path sub = dir / "locked";
    fs::create_directory(sub);
    const fs::path path = sub / "OLD.CDX";
    {
        std::ofstream(path, std::ios::binary) << "old content";
    }
    // Without write permission on the folder no entry can be created or renamed in it, although
    // the old file itself stays readable.
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    ConfigImage image{};
    // Root is not bound by folder permissions, so the save would succeed there and the check is
    // left out.
    const bool root = ::geteuid() == 0;
    if (!root) {
        EXPECT_FALSE(WriteConfigFile(path.string(), image));
        EXPECT_EQ(Read(path), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    }
    // Write permission has to come back before TearDown, or remove_all could not delete the file
    // inside.
    fs::permissions(sub, fs::perms::owner_all);
    // A target in a folder that does not exist, and no path at all.
    EXPECT_FALSE(WriteConfigFile((dir / "missing" / "X.CDX").string(), image));
    EXPECT_FALSE(WriteConfigFile("", image));
    EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);
}

TEST_F(ConfigFileWriter, FailedSaveNamesTheFile)
{
    UseStagedTexts();
    ScriptedPrompts prompts;
    // Calls the message function directly, without a failing save. The path is searched for within
    // the text, because the words around it come from the language files.
    ShowFileSaveError("/data/CD_DATA/MACHINE 4.CDX");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
    EXPECT_NE(prompts.LastText().find("/data/CD_DATA/MACHINE 4.CDX"), std::string::npos) << prompts.LastText();
}
