// Firmware files: the newest file of a folder, versions read from names, and the check of a
// firmware file chosen by hand.
#include <sys/stat.h>

#include "UpdateFixture.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "update/FirmwareFiles.h"

namespace {

// Resets the device globals that the tests below set, so that the identity or boot state of one
// test does not reach the next.
class FirmwareFiles : public UpdateFixture {
protected:
    void TearDown() override
    {
        DeviceIdentified = 0;
        DeviceHwCode = 0;
        MainFlags = TMainFlags{};
        UpdateFixture::TearDown();
    }
};

// Each row lists the files and folders to create, the search pattern and the expected winner.
// Names are compared as text without their extension, so of F619_117.06 and F619_117.06.12 the
// longer one wins.
TEST_F(FirmwareFiles, NewestFileByNamePart)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        const char* pattern;
        const char* newest;  // nullptr: none found
    } cases[] = {
        {"greater name part wins", {"F619_116.50.hex", "F619_117.06.hex"}, {}, "QZ9_FSW/F619_*.hex", "F619_117.06.hex"},
        {"by name, not by version", {"F619_117.06.hex", "F619_118.hex"}, {}, "QZ9_FSW/F619_*.hex", "F619_118.hex"},
        {"build in the name",
         {"F619_117.06.hex", "F619_117.06.12.hex"},
         {},
         "QZ9_FSW/F619_*.hex",
         "F619_117.06.12.hex"},
        {"extension in any case",
         {"F619_117.06.123.HEX", "F619_116.hex"},
         {},
         "QZ9_FSW/F619_*.hex",
         "F619_117.06.123.HEX"},
        {"one match", {"F618_105.bin"}, {}, "QZ9_FirmLoad/F618_*.bin", "F618_105.bin"},
        {"a folder named like one is no file",
         {"F618_105.bin"},
         {"F618_999.bin"},
         "QZ9_FirmLoad/F618_*.bin",
         "F618_105.bin"},
        {"other families are not looked at",
         {"F618_105.bin", "F619_999.bin", "F618_106.txt"},
         {},
         "QZ9_FirmLoad/F618_*.bin",
         "F618_105.bin"},
        {"none", {"Logic.bin"}, {"Logic_9.bin"}, "QZ9_Logic/Logic_*.bin", nullptr},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so that files of earlier rows are not candidates.
        TempFolder folder;
        SetAppFolder(folder.Path());
        for (const auto& f : c.files) {
            const std::string pattern = c.pattern;
            // Takes the folder part of the pattern with its slash: in "QZ9_FSW/F619_*.hex" the
            // slash is at index 7, so 8 characters are kept and the file goes to QZ9_FSW/.
            WriteBytes(folder.Path() + pattern.substr(0, pattern.find('/') + 1) + f, "x");
        }
        for (const auto& d : c.folders) {
            const std::string pattern = c.pattern;
            std::filesystem::create_directories(folder.Path() + pattern.substr(0, pattern.find('/') + 1) + d);
        }
        // A marker that shows whether a search without a match leaves the result alone.
        std::string result = "untouched";
        EXPECT_EQ(FindNewestFile(c.pattern, result), c.newest != nullptr) << c.name;
        EXPECT_EQ(result, c.newest ? c.newest : "untouched") << c.name;
    }
}

TEST_F(FirmwareFiles, IsNewerFileNameLeavesTheGreaterInB)
{
    std::string a = "F619_118.hex", b = "F619_117.06.hex";
    // Called for its effect on both arguments: the greater name starts in a and must end in b, so
    // the two are swapped.
    IsNewerFileName(a, b);
    EXPECT_EQ(b, "F619_118.hex");
    EXPECT_EQ(a, "F619_117.06.hex");
    // Equal name parts: nothing changes.
    a = "F619_118.HEX", b = "F619_118.hex";
    IsNewerFileName(a, b);
    // The names differ only in the case of the extension, so a swap would show in a.
    EXPECT_EQ(a, "F619_118.HEX");
}

// The first number packs two parts: 117 is major 1 and minor 17. Patch and build are optional and
// count 0 when absent. A one-digit build, a patch without its dot and a dot after the major number
// make the whole text fail.
TEST_F(FirmwareFiles, VersionsInNames)
{
    struct Case {
        const char* text;
        bool ok;
        int major, minor, patch, build;
    } cases[] = {
        {"117.hex", true, 1, 17, 0, 0},
        {"117.06.hex", true, 1, 17, 6, 0},
        {"117.06.12.hex", true, 1, 17, 6, 12},
        {"117.06.123.HEX", true, 1, 17, 6, 123},
        {"117.06.5.hex", false, -1, -1, 0, 0},
        {"11706.hex", false, -1, -1, 0, 0},
        {"1.17.06.hex", false, -1, -1, 0, 0},
        {"118", true, 1, 18, 0, 0},
        {"", false, -1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        // All start at -1, so the 0 expected for patch and build in failing rows shows that they
        // are written even then, while major and minor must end as -1.
        int major = -1, minor = -1, patch = -1, build = -1;
        EXPECT_EQ(ParseVersionString(c.text, major, minor, patch, build), c.ok) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(patch, c.patch) << c.text;
        EXPECT_EQ(build, c.build) << c.text;
    }
}

TEST_F(FirmwareFiles, VersionAtLeastNeedsAnIdentifiedDevice)
{
    DeviceIdentified = 0;
    // 2.0.0 is above 1.17.6, so only the missing identification can make this false.
    EXPECT_FALSE(VersionAtLeast(2, 0, 0, 1, 17, 6));
    DeviceIdentified = 1;
    EXPECT_TRUE(VersionAtLeast(1, 17, 6, 1, 17, 6));
    // The parts are compared from the left: a patch of 99 does not make up for minor 16 against
    // 17.
    EXPECT_FALSE(VersionAtLeast(1, 16, 99, 1, 17, 6));
    EXPECT_TRUE(VersionAtLeast(2, 0, 0, 1, 17, 6));
    EXPECT_TRUE(VersionAtLeast(1, 18, 0, 1, 17, 6));
}

// With hardware code 0x1234 the accepted versions do not simply lie above one limit: 115.50 and
// 116.50 pass, 117 and 117.05 are refused, 118 passes. A name without a readable version, or
// hardware code 0xFFFF, leaves the decision to the user. An unidentified device or one in boot
// state accepts even the unreadable name without a question.
TEST_F(FirmwareFiles, ChosenFirmwareCheckedAgainstTheDevice)
{
    enum Box { None, TooOld, Unchecked };
    struct Case {
        const char* name;
        int identified, boot;
        uint16_t hwCode;
        MsgResult answer;
        bool accepted;
        Box box;
    } cases[] = {
        {"F619_116.50", 1, 0, 0x1234, MsgResult::Cancel, true, None},
        {"F619_117.05", 1, 0, 0x1234, MsgResult::Cancel, false, TooOld},
        {"F619_117", 1, 0, 0x1234, MsgResult::Cancel, false, TooOld},
        {"F619_118", 1, 0, 0x1234, MsgResult::Cancel, true, None},
        {"F619_115.50", 1, 0, 0x1234, MsgResult::Cancel, true, None},
        {"F619_11706", 1, 0, 0x1234, MsgResult::Cancel, false, TooOld},  // patch unread counts 0
        {"F619_117.05", 1, 0, 0xFFFF, MsgResult::Yes, true, Unchecked},
        {"F619_117.05", 1, 0, 0xFFFF, MsgResult::Cancel, false, Unchecked},
        {"Firmware_New", 1, 0, 0x1234, MsgResult::Yes, true, Unchecked},
        {"Firmware_New", 1, 0, 0x1234, MsgResult::Cancel, false, Unchecked},
        {"Firmware_New", 0, 0, 0x1234, MsgResult::Cancel, true, None},
        {"Firmware_New", 1, 1, 0x1234, MsgResult::Cancel, true, None},
        {"F619_100", 1, 0, 0x9120, MsgResult::Cancel, true, None},
    };
    for (const auto& c : cases) {
        DeviceIdentified = c.identified;
        MainFlags.BootState = c.boot;
        DeviceHwCode = c.hwCode;
        // Drops the boxes of the previous row, which would otherwise be counted in this one.
        prompts.Clear();
        // Rows that expect no box still have Cancel ready, so their acceptance cannot come from a
        // Yes.
        prompts.Answer(c.answer);
        EXPECT_EQ(CheckFirmwareFileName(c.name), c.accepted) << c.name << " " << c.hwCode;
        if (c.box == None) {
            EXPECT_TRUE(prompts.shown.empty()) << c.name;
            continue;
        }
        // An ASSERT, because the next line reads the first element and needs it to exist.
        ASSERT_EQ(prompts.shown.size(), 1u) << c.name;
        const auto& b = prompts.shown[0];
        if (c.box == TooOld) {
            EXPECT_EQ(b.kind, MsgKind::Error);
            // Only Ok is offered: a version found too old cannot be overridden, unlike the
            // unchecked case below, where Yes accepts the file.
            EXPECT_EQ(b.buttons, MsgButtons::Ok);
            EXPECT_EQ(b.text, StatText(43));
        } else {
            EXPECT_EQ(b.kind, MsgKind::Warning);
            EXPECT_EQ(b.buttons, MsgButtons::YesCancel);
            EXPECT_EQ(b.text, StatText(41) + StatText(42));
        }
    }
}

}  // namespace
