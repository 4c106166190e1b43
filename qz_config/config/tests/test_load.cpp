#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ByteOrder.h"
#include "ConfigFixtures.h"
#include "config/ConfigFile.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"

namespace {

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigGlobals();
        UseStagedTexts();
        image = DefaultImage();
        // State from before the call, which a failed load must leave alone.
        std::memset(&CurrentImage, 0x11, sizeof CurrentImage);
        std::memset(&SavedImage, 0x22, sizeof SavedImage);
        FunctionRows.push_back(std::make_unique<FunctionRow>());
        (*FunctionRows[0])[0] = u"earlier";
        FamilyFlag10 = 1;
        FamilyFlag40 = 1;
    }

    int Load(const std::vector<uint8_t>& bytes, int newFlag = 0)
    {
        CurrentDataPath.FilePath = folder.Write("CONFIG.CDX", bytes);
        return LoadConfigFile(newFlag, &error);
    }
    int Load() { return Load(FileBytes(image)); }

    // CurrentImage holds the defaults; unused records keep their other fields.
    void ExpectDefaults()
    {
        EXPECT_EQ(std::memcmp(&CurrentImage.Header, &image.Header, sizeof image.Header), 0);
        for (const FunctionRecord& r : CurrentImage.Functions) {
            ASSERT_EQ(r.Used, 0);
            for (int32_t link : r.Links) ASSERT_EQ(link, -1);
        }
    }
    void ExpectEarlierStateKept()
    {
        ConfigImage earlier;
        std::memset(&earlier, 0x22, sizeof earlier);
        EXPECT_EQ(std::memcmp(&SavedImage, &earlier, sizeof earlier), 0);
        ASSERT_EQ(FunctionRows.size(), 1u);
        EXPECT_EQ((*FunctionRows[0])[0], u"earlier");
        EXPECT_EQ(FamilyFlag10, 1);
        EXPECT_EQ(FamilyFlag40, 1);
    }
    // The file refused as damaged (error 21): the load fails with the one message, saving is
    // barred both ways and what was loaded before stays.
    void ExpectRefusedAsDamaged(const char* what)
    {
        EXPECT_EQ(Load(), 0) << what;
        ExpectError(21);
        ExpectMessage(MsgKind::Error, 21);
        EXPECT_EQ(SaveToDeviceBarred, 1);
        EXPECT_EQ(SaveToFileBarred, 1);
        ExpectEarlierStateKept();
    }
    void ExpectLoaded()
    {
        EXPECT_EQ(std::memcmp(&SavedImage, &CurrentImage, sizeof CurrentImage), 0);
        size_t used = 0;
        for (int n = 0; n < 512; ++n) {
            if (CurrentImage.Functions[n].Used) {
                EXPECT_EQ(FunctionRowIndex[n], static_cast<int32_t>(used)) << n;
                ++used;
            } else {
                EXPECT_EQ(FunctionRowIndex[n], -1) << n;
            }
        }
        EXPECT_EQ(FunctionRows.size(), used);
    }
    // The one message shown: its kind and the ERR_HOST text of its code.
    void ExpectMessage(MsgKind kind, int16_t code)
    {
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, kind);
        EXPECT_EQ(prompts.shown[0].text, SectionText(code, u"ERR_HOST", ERR_TXT_WIDTH));
        EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::Ok);
    }
    void ExpectError(int32_t code)
    {
        EXPECT_EQ(error.code, code);
        EXPECT_EQ(error.kind, KIND_ERROR);
        EXPECT_EQ(error.section, ERR_HOST);
        EXPECT_EQ(error.mode, 0);
    }

    ScratchFolder folder;
    ScriptedPrompts prompts;
    ConfigImage image{};
    ErrorInfo error{};
};

TEST_F(LoadTest, OwnFileLoadsWithoutMessage)
{
    image.Functions[3] = UsedRecord(image);
    std::memcpy(image.Functions[3].ToolName, "Fr\xE4ser 12", 10);
    image.Functions[500] = UsedRecord(image, 6);
    image.Header.MacId = 12;
    image.Header.InFunc1 = 5;
    image.Header.InFunc3 = 8;
    error.parameter = 77;
    error.extra = 88;
    ASSERT_EQ(Load(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.parameter, 77);
    EXPECT_EQ(error.extra, 88);
    EXPECT_EQ(std::memcmp(&CurrentImage, &image, sizeof image), 0);
    ExpectLoaded();
    EXPECT_EQ(FunctionRows.size(), 2u);
    EXPECT_EQ(CurrentDataPath.NewFile, 0);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_EQ(FamilyFlag10, 0);
    EXPECT_EQ(FamilyFlag40, 0);
    EXPECT_EQ(VersionFlags, VF_COMPARED);
    EXPECT_EQ(SaveToDeviceBarred, 0);
    EXPECT_EQ(SaveToFileBarred, 0);
}

TEST_F(LoadTest, OlderFileOf128Functions)
{
    for (int n : {0, 127}) image.Functions[n] = UsedRecord(image);
    image.Functions[128] = UsedRecord(image);  // beyond the file
    ASSERT_EQ(Load(FileBytes(image, OLD_CONFIG_FILE_SIZE)), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(CurrentImage.Functions[127].Used, 1);
    for (int n = 128; n < 512; ++n) {
        EXPECT_EQ(CurrentImage.Functions[n].Used, 0) << n;
        for (int32_t link : CurrentImage.Functions[n].Links) EXPECT_EQ(link, -1) << n;
    }
    EXPECT_EQ(FunctionRows.size(), 2u);
    ExpectLoaded();
}

TEST_F(LoadTest, WrongLengths)
{
    for (size_t length : {size_t{0}, size_t{24103}, size_t{24105}, size_t{94759}, size_t{94761}}) {
        SetUp();
        prompts.Clear();
        EXPECT_EQ(Load(FileBytes(image, length)), 0) << length;
        ExpectError(22);
        ExpectMessage(MsgKind::Error, 22);
        ExpectDefaults();
        EXPECT_EQ(StatusRefreshRequest, 0);
        ExpectEarlierStateKept();
    }
}

TEST_F(LoadTest, MissingFileStartsANewConfiguration)
{
    CurrentDataPath.FilePath = folder.Path("NOFILE.CDX").string();
    ASSERT_EQ(LoadConfigFile(0, &error), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(CurrentDataPath.NewFile, 1);
    ExpectDefaults();
    ExpectLoaded();
    EXPECT_TRUE(FunctionRows.empty());
    EXPECT_EQ(FamilyFlag10, 0);
    EXPECT_EQ(FamilyFlag40, 0);
    // A folder that does not exist either.
    CurrentDataPath.FilePath = folder.Path("none/NOFILE.CDX").string();
    EXPECT_EQ(LoadConfigFile(0, &error), 1);
    EXPECT_EQ(CurrentDataPath.NewFile, 1);
}

TEST_F(LoadTest, NewFlagReadsNothing)
{
    image.Functions[1] = UsedRecord(image);
    const ConfigImage defaults = DefaultImage();
    std::memset(&CurrentImage, 0x11, sizeof CurrentImage);
    ASSERT_EQ(Load(FileBytes(image), 1), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(CurrentDataPath.NewFile, 1);
    EXPECT_EQ(std::memcmp(&CurrentImage, &defaults, sizeof defaults), 0);
    EXPECT_TRUE(FunctionRows.empty());
}

TEST_F(LoadTest, FileThatCannotBeReadIsAnErrorNamingIt)
{
    // A folder in place of the file: it exists but cannot be read as a file.
    std::filesystem::create_directory(folder.Path("FOLDER.CDX"));
    CurrentDataPath.FilePath = folder.Path("FOLDER.CDX").string();
    EXPECT_EQ(LoadConfigFile(0, &error), 0);
    ExpectError(ERR_CONFIG_FILE_UNREADABLE);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
    EXPECT_NE(prompts.shown[0].text.find(Utf8ToUtf16(CurrentDataPath.FilePath)), std::u16string::npos);
    EXPECT_EQ(prompts.shown[0].text.find(u"%s"), std::u16string::npos);
    EXPECT_EQ(CurrentDataPath.NewFile, 0);
    ExpectEarlierStateKept();
}

TEST_F(LoadTest, PipeInPlaceOfTheFileIsAnErrorWithoutWaiting)
{
    const auto path = folder.Path("PIPE.CDX");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    CurrentDataPath.FilePath = path.string();
    EXPECT_EQ(LoadConfigFile(0, &error), 0);
    ExpectError(ERR_CONFIG_FILE_UNREADABLE);
    ASSERT_EQ(prompts.shown.size(), 1u);
    ExpectEarlierStateKept();
}

TEST_F(LoadTest, FileWithoutReadPermissionIsAnError)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = folder.Write("LOCKED.CDX", FileBytes(image));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    CurrentDataPath.FilePath = path;
    EXPECT_EQ(LoadConfigFile(0, &error), 0);
    ExpectError(ERR_CONFIG_FILE_UNREADABLE);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].text.find(u"LOCKED.CDX"), std::u16string::npos);
    EXPECT_EQ(CurrentDataPath.NewFile, 0);
    ExpectEarlierStateKept();
}

TEST_F(LoadTest, HeaderMarkingNoDataIsError19WithoutRepairs)
{
    image.Header.Version = 0x0043;
    image.Header.Position1 = -1;
    image.Header.MacId = 63;  // stored as 0, not turned back
    EXPECT_EQ(Load(), 0);
    ExpectError(19);
    ExpectMessage(MsgKind::Error, 19);
    EXPECT_EQ(CurrentImage.Header.Position1, -1);
    EXPECT_EQ(CurrentImage.Header.MacId, 0);
    EXPECT_EQ(VersionFlags, VF_COMPARED);
    EXPECT_EQ(StatusRefreshRequest, 0);
    EXPECT_EQ(SaveToDeviceBarred + SaveToFileBarred, 0);
    ExpectEarlierStateKept();
}

TEST_F(LoadTest, SettingsOfLaterVersionsGetTheirDefaults)
{
    std::vector<uint8_t> bytes = FileBytes(image);
    for (size_t off = 120; off <= 268; off += 4) qzplatform::PutU32(bytes.data() + off, 0xFFFFFFFF);
    qzplatform::PutU32(bytes.data() + 48, 0xFFFFFFFF);  // before 120: taken as it stands
    ASSERT_EQ(Load(bytes), 1);
    EXPECT_TRUE(prompts.shown.empty());
    for (size_t off = 120; off <= 268; off += 4)
        EXPECT_EQ(GetHeaderSetting(CurrentImage.Header, off), HeaderSettingDefault(off)) << off;
    EXPECT_EQ(CurrentImage.Header.Position1, 4000);
    EXPECT_EQ(CurrentImage.Header.MacId, 63);
    EXPECT_EQ(CurrentImage.Header.InFunc1, 1);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 3);
    EXPECT_EQ(CurrentImage.Header.ProfibusAddr, -1);
}

TEST_F(LoadTest, MacIdFromItsFileForm)
{
    const struct {
        uint32_t inFile;
        int32_t inMemory;
    } cases[] = {{0, 63}, {63, 0}, {5, 5}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = FileBytes(image);
        qzplatform::PutU32(bytes.data() + 200, c.inFile);
        ASSERT_EQ(Load(bytes), 1);
        EXPECT_EQ(CurrentImage.Header.MacId, c.inMemory) << c.inFile;
    }
}

TEST_F(LoadTest, OlderVersionWordIsReplaced)
{
    image.Header.Version = 0x3343;
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(CurrentImage.Header.Version, 0x3443u);
    EXPECT_EQ(SavedImage.Header.Version, 0x3443u);
}

class NewerFileTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        image.Functions[2] = UsedRecord(image);
        image.Functions[2].Links[0] = 0;
        VersionFlags = VF_CONTENT_DROPPED;
    }
};

TEST_F(NewerFileTest, EmptySurplusLoadsSilentlyAndKeepsTheVersionWord)
{
    image.Header.Version = 0x3444;  // 68 settings
    image.Header.Reserved[0] = 0;   // setting 68
    ASSERT_EQ(Load(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(CurrentImage.Header.Version, 0x3444u);
    EXPECT_EQ(VersionFlags, VF_DATA_NEWER | VF_COMPARED);
    EXPECT_EQ(SaveToDeviceBarred, 0);
    ExpectLoaded();
}

TEST_F(NewerFileTest, NonZeroSurplusWarnsAndStillLoads)
{
    image.Header.Version = 0x3444;
    image.Header.Reserved[0] = -1;
    ASSERT_EQ(Load(), 1);
    ExpectMessage(MsgKind::Warning, 20);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.kind, KIND_WARNING);
    EXPECT_EQ(CurrentImage.Header.Version, 0x3444u);
    EXPECT_EQ(VersionFlags, VF_DATA_NEWER | VF_CONTENT_DROPPED | VF_COMPARED);
    EXPECT_EQ(SaveToDeviceBarred, 1);
    EXPECT_EQ(SaveToFileBarred, 0);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_EQ(FunctionRows.size(), 1u);
    ExpectLoaded();
}

TEST_F(NewerFileTest, OnlyTheSurplusSettingsAreTested)
{
    image.Header.Version = 0x3446;  // 70 settings: 68 to 70 tested, 71 on are not
    image.Header.Reserved[0] = image.Header.Reserved[1] = image.Header.Reserved[2] = 0;
    ASSERT_EQ(Load(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    image.Header.Reserved[2] = 1;
    ASSERT_EQ(Load(), 1);
    ExpectMessage(MsgKind::Warning, 20);
}

TEST_F(NewerFileTest, ClaimedCountBeyondTheReservedAreaReadsOnlyThatArea)
{
    image.Header.Version = 0x34FF;  // claims 255 settings, 188 of them surplus
    for (int32_t& v : image.Header.Reserved) v = 0;
    ASSERT_EQ(Load(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    image.Header.Reserved[69] = 4;
    ASSERT_EQ(Load(), 1);
    ExpectMessage(MsgKind::Warning, 20);
}

TEST_F(NewerFileTest, NewerRecordFormatTestsOnlyTheLinks)
{
    image.Header.Version = 0x3543;  // 67 settings, record format 53
    image.Header.Reserved[0] = 9;
    ASSERT_EQ(Load(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    image.Functions[2].Links[19] = 5;
    image.Functions[9].Links[0] = 5;  // unused: not seen
    ASSERT_EQ(Load(), 1);
    ExpectMessage(MsgKind::Warning, 20);
    image.Functions[2].Links[19] = -1;
    prompts.Clear();
    ASSERT_EQ(Load(), 1);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(NewerFileTest, RangeErrorReplacesTheWarning)
{
    image.Header.Version = 0x3444;
    image.Header.Reserved[0] = -1;
    image.Functions[2].BackMode = 5;
    EXPECT_EQ(Load(), 0);
    ExpectError(21);
    ExpectMessage(MsgKind::Error, 21);
    EXPECT_EQ(SaveToDeviceBarred, 1);
    EXPECT_EQ(SaveToFileBarred, 1);
}

TEST_F(LoadTest, SpecialModeIsError29)
{
    image.Functions[40] = UsedRecord(image, 128);
    EXPECT_EQ(Load(), 0);
    ExpectError(29);
    ExpectMessage(MsgKind::Error, 29);
    EXPECT_EQ(VersionFlags, VF_COMPARED);
    EXPECT_EQ(SaveToDeviceBarred, 1);
    EXPECT_EQ(SaveToFileBarred, 1);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_EQ(CurrentImage.Functions[40].Mode, 128);  // the file's bytes stay, unopened
    ExpectEarlierStateKept();
}

TEST_F(LoadTest, ValuesOutOfRangeAreError21)
{
    const struct {
        const char* what;
        void (*change)(ConfigImage&);
    } cases[] = {
        {"return mode 5", [](ConfigImage& i) { i.Functions[7] = UsedRecord(i), i.Functions[7].BackMode = 5; }},
        {"default mode 9", [](ConfigImage& i) { i.Header.DefaultMode = 9; }},
        {"mode 8", [](ConfigImage& i) { i.Functions[0] = UsedRecord(i, 8); }},
        {"variant 16", [](ConfigImage& i) { i.Header.Variant = 16; }},
        {"small model, function 0 marked unused, return mode 5",
         [](ConfigImage& i) {
             i.Header.Variant = VARIANT_SMALL_MODEL;
             i.Functions[0] = UsedRecord(i), i.Functions[0].Used = 0, i.Functions[0].BackMode = 5;
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        prompts.Clear();
        c.change(image);
        ExpectRefusedAsDamaged(c.what);
        EXPECT_EQ(VersionFlags, VF_DATA_NEWER | VF_CONTENT_DROPPED | VF_COMPARED) << c.what;
    }
}

TEST_F(LoadTest, IndexesBeyondWhatTheProgramStoresAreError21)
{
    // Intensities are list positions (-1 without a selection, up to 254 from an upload); a
    // follow-on function is a function number or -1, and an upload takes any value of the
    // device's 16-bit field. Anything else would be shown wrong in the function list or sent
    // to the device as another value.
    const struct {
        const char* what;
        void (*change)(ConfigImage&);
    } cases[] = {
        {"intensity 0x7FFFFFFF",
         [](ConfigImage& i) { i.Functions[3] = UsedRecord(i), i.Functions[3].Intensity = 0x7FFFFFFF; }},
        {"intensity 255", [](ConfigImage& i) { i.Functions[3] = UsedRecord(i), i.Functions[3].Intensity = 255; }},
        {"intensity -2", [](ConfigImage& i) { i.Functions[3] = UsedRecord(i), i.Functions[3].Intensity = -2; }},
        {"default intensity 0x7FFFFFFF", [](ConfigImage& i) { i.Header.DefaultIntensity = 0x7FFFFFFF; }},
        {"default intensity -5", [](ConfigImage& i) { i.Header.DefaultIntensity = -5; }},
        {"follow-on 32768",
         [](ConfigImage& i) { i.Functions[9] = UsedRecord(i), i.Functions[9].NextFunction = 32768; }},
        {"follow-on -32769",
         [](ConfigImage& i) { i.Functions[9] = UsedRecord(i), i.Functions[9].NextFunction = -32769; }},
        {"follow-on after KO 70000",
         [](ConfigImage& i) { i.Functions[9] = UsedRecord(i), i.Functions[9].NextFunctionKO = 70000; }},
        // The small model's function 0 is in use whatever its flag says: completing the load marks
        // it used and copies it into functions 1 and 2.
        {"small model, function 0 marked unused, intensity 18433",
         [](ConfigImage& i) {
             i.Header.Variant = VARIANT_SMALL_MODEL;
             i.Functions[0] = UsedRecord(i), i.Functions[0].Used = 0, i.Functions[0].Intensity = 18433;
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        prompts.Clear();
        c.change(image);
        ExpectRefusedAsDamaged(c.what);
    }
}

TEST_F(LoadTest, IndexesTheProgramStoresLoad)
{
    image.Header.DefaultIntensity = -1;
    const struct {
        int32_t intensity, next, nextKo;
    } records[] = {{-1, -1, -1}, {0, 0, 511}, {7, 32767, 0}, {254, 20, -32768}};
    for (int n = 0; n < 4; ++n) {
        image.Functions[n] = UsedRecord(image);
        image.Functions[n].Intensity = records[n].intensity;
        image.Functions[n].NextFunction = records[n].next;
        image.Functions[n].NextFunctionKO = records[n].nextKo;
    }
    // An unused record is not looked at.
    image.Functions[5].Intensity = 0x7FFFFFFF;
    image.Functions[5].NextFunction = 99999;
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(error.code, 0);
    EXPECT_TRUE(prompts.shown.empty());
    ExpectLoaded();
    EXPECT_EQ((*FunctionRows[3])[9], u"255");
}

TEST_F(LoadTest, SmallModelTakesRecords1And2FromRecord0)
{
    image.Header.Variant = VARIANT_SMALL_MODEL;
    for (int n = 0; n < 4; ++n) InitFunctionRecord(image.Header, image.Functions[n]);  // record 0 unused
    image.Functions[0].TeachAngle = 12000;
    image.Functions[0].Tolerance = 250;
    image.Functions[0].Intensity = 2;
    image.Functions[1].BackAngle = 55;
    // Single mode reads its inputs in their fixed meaning, whatever the file holds.
    image.Header.InFunc1 = 4;
    image.Header.InFunc3 = 4;
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(CurrentImage.Header.InFunc1, 1);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 3);
    const FunctionRecord* f = CurrentImage.Functions;
    EXPECT_EQ(FamilyFlag10, 1);
    EXPECT_EQ(FamilyFlag40, 0);
    EXPECT_EQ(f[0].Used, 1);
    EXPECT_EQ(f[1].Used, 0);
    EXPECT_EQ(f[1].TeachAngle, 12000);
    EXPECT_EQ(f[2].TeachAngle, -12000);
    for (int n : {1, 2}) {
        EXPECT_EQ(f[n].Tolerance, 250) << n;
        EXPECT_EQ(f[n].Intensity, 2) << n;
    }
    EXPECT_EQ(f[1].BackAngle, 55);
    EXPECT_EQ(f[3].TeachAngle, 27000);
    EXPECT_EQ(FunctionRows.size(), 1u);
    ExpectLoaded();
}

TEST_F(LoadTest, SmallModelClusterKeepsItsRecords)
{
    image.Header.Variant = VARIANT_SMALL_MODEL;
    for (int n = 0; n < 4; ++n) {
        image.Functions[n] = UsedRecord(image);
        image.Functions[n].Flags = 2 + 4 * (n & 1) + 8 * (n >> 1);
    }
    image.Functions[0].TeachAngle = 12000;
    image.Header.InFunc1 = 4;
    image.Header.InFunc3 = 4;
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(CurrentImage.Header.InFunc1, 4);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 4);
    EXPECT_EQ(CurrentImage.Functions[1].TeachAngle, 27000);
    EXPECT_EQ(CurrentImage.Functions[2].TeachAngle, 27000);
}

TEST_F(LoadTest, VariantMinusOneInAFileFailsTheRangeTest)
{
    // Settings before offset 120 are taken as they stand, and the range test admits only
    // variants 0 to 15; -1 is read as 0 only where the family is derived.
    image.Header.Variant = -1;
    EXPECT_EQ(Load(), 0);
    ExpectError(21);
}

TEST_F(LoadTest, Family40Variant)
{
    image.Header.Variant = VARIANT_FAMILY_40;
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(FamilyFlag10, 0);
    EXPECT_EQ(FamilyFlag40, 1);
}

TEST_F(LoadTest, ContentInMemoryLoadsLikeAFile)
{
    image.Functions[6] = UsedRecord(image);
    const auto bytes = FileBytes(image);
    ASSERT_EQ(LoadConfigBytes(bytes.data(), bytes.size(), &error), 1);
    EXPECT_EQ(std::memcmp(&CurrentImage, &image, sizeof image), 0);
    EXPECT_EQ(CurrentDataPath.NewFile, 0);
    EXPECT_EQ(LoadConfigBytes(bytes.data(), 100, &error), 0);
    ExpectError(22);
}

}  // namespace
