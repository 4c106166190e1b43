/*
 * Checks the start-up reset, the flags derived from the header's variant and the file version
 * check, which all work on global variables. The fixture resets those globals before each test, so
 * no test depends on what another left behind. The first two tests put nonzero values into globals
 * beforehand, so that an expected zero proves a write.
 */
#include <gtest/gtest.h>

#include <string>

#include "ConfigFixtures.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "texts/DatenPfad.h"

namespace {

class StateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConfigGlobals(); }
};

TEST_F(StateTest, StartState)
{
    // Comes before InitConfigState because the expected data path starts with this folder.
    SetAppFolder("/opt/qz");
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.NewFile = 1;
    ScannerNames = {u"old"};
    FunctionRows.push_back(std::make_unique<FunctionRow>());
    TeachResultTarget = 3;
    DeviceName = "QZ";
    VersionFlags = 0x3F;
    DeviceParamVersion = 0x2A2F3424;
    ProgramParamVersion = 0;

    InitConfigState();

    EXPECT_EQ(CurrentDataPath.SourceKind, 0);
    EXPECT_EQ(CurrentDataPath.NewFile, 0);
    EXPECT_EQ(CurrentDataPath.FilePath, "/opt/qz/CD_DATA/123456789012345.SP");
    EXPECT_TRUE(ScannerNames.empty());
    EXPECT_TRUE(FunctionRows.empty());
    EXPECT_EQ(TeachResultTarget, -1);
    EXPECT_EQ(TraceLineLimit, 40);
    EXPECT_TRUE(DeviceName.empty());
    EXPECT_EQ(VersionFlags, 0);
    EXPECT_EQ(DeviceParamVersion, 0u);
    EXPECT_EQ(ProgramParamVersion, 0x32333443u);
}

TEST_F(StateTest, VariantFlags)
{
    // Variant 5 gives what 1 and 4 give separately, 2 raises nothing and is kept, and -1 comes
    // back as 0.
    const struct {
        int32_t variant;
        int flag10, flag40, used0;
        int32_t variantAfter;
    } cases[] = {{-1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 1, 1}, {4, 0, 1, 0, 4}, {5, 1, 1, 1, 5}, {2, 0, 0, 0, 2}};
    for (const auto& c : cases) {
        ResetConfigGlobals();
        // All three flags start at 1: flags 10 and 40 must be cleared where a case expects 0,
        // while flag 30 must survive.
        FamilyFlag10 = 1;
        FamilyFlag30 = 1;
        FamilyFlag40 = 1;
        CurrentImage.Header.Variant = c.variant;
        DeriveVariantFlags();
        EXPECT_EQ(FamilyFlag10, c.flag10) << c.variant;
        EXPECT_EQ(FamilyFlag40, c.flag40) << c.variant;
        EXPECT_EQ(FamilyFlag30, 1) << c.variant;
        EXPECT_EQ(CurrentImage.Functions[0].Used, c.used0) << c.variant;
        EXPECT_EQ(CurrentImage.Header.Variant, c.variantAfter);
    }
}

TEST_F(StateTest, FileVersionComparison)
{
    // 0x3443 gives only 0x10, 0x3444 adds 0x01. The last word also ends in 0x3443 but gives 0x11,
    // so the bits above the low 16 count.
    const struct {
        uint32_t word;
        int flags;
    } cases[] = {{0x3444, 0x11}, {0x3443, 0x10}, {0x3343, 0x10}, {0, 0x10}, {0x00013443, 0x11}};
    for (const auto& c : cases) {
        VersionFlags = 0;
        CheckFileVersionCompatibility(c.word);
        EXPECT_EQ(VersionFlags, c.flags) << std::hex << c.word;
    }
    VersionFlags = 0x0F;
    CheckFileVersionCompatibility(0x3000);
    EXPECT_EQ(VersionFlags, 0x1F);  // nothing is cleared
}

}  // namespace
