/*
 * Pins the layout of the configuration image as bytes, its default values and the way function
 * records are built from the header. Bytes and At read fields by their offset, independently of
 * the struct, so a field that moves or changes size is noticed. Because existing files depend on
 * these offsets, a failure here means a changed file format and not just a changed struct.
 * SetImageDefaults works on the global CurrentImage, which the fixture clears before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConfigFixtures.h"
#include "ByteOrder.h"
#include "config/ConfigImage.h"

namespace {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConfigGlobals(); }
};

std::vector<uint8_t> Bytes(const ConfigImage& image)
{
    std::vector<uint8_t> b(CONFIG_IMAGE_SIZE);
    ImageToBytes(image, b.data());
    return b;
}

// The cast to signed lets fields of 0xFFFFFFFF be compared with -1.
int32_t At(const std::vector<uint8_t>& b, size_t offset)
{
    return static_cast<int32_t>(qzplatform::GetU32(b.data() + offset));
}

TEST_F(ImageTest, DefaultsAsANewConfigurationHoldsThem)
{
    const auto b = Bytes(DefaultImage());
    // The first four bytes are the version 0x3443, low byte first.
    EXPECT_EQ(b[0], 0x43);
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[3], 0x00);

    struct {
        size_t offset;
        int32_t value;
    } const settings[] = {{4, 0},      {8, 1},    {12, 1},  {16, 0},   {20, 1},     {24, 1},      {28, 1},
                          {32, 1},     {36, 0},   {48, 50}, {52, 0},   {56, 1},     {60, 0},      {64, 0},
                          {72, 27000}, {76, 300}, {80, 0},  {84, 1},   {88, 2},     {92, 2},      {96, 1},
                          {100, 0},    {116, 0},  {120, 0}, {132, 0},  {136, 4000}, {140, 13000}, {164, 1},
                          {168, 1},    {172, 3},  {176, 0}, {200, 63}, {216, 10},   {220, 100},   {224, 300},
                          {228, 1000}, {248, 10}, {252, 0}, {256, 2},  {260, 0},    {268, 0}};
    for (const auto& s : settings) EXPECT_EQ(At(b, s.offset), s.value) << "offset " << s.offset;
    // The reserved area holds (552 - 272) / 4 = 70 values.
    for (size_t off = 272; off < 552; off += 4) EXPECT_EQ(At(b, off), -1) << "reserved at " << off;
    for (int n = 0; n < 512; ++n) {
        // Records start at 552 and take 184 bytes each. The 20 links begin at 104 within the
        // record and fill it to the end, as 104 + 20 * 4 = 184.
        const size_t base = 552 + 184 * n;
        EXPECT_EQ(At(b, base), 0) << "record " << n;
        for (size_t l = 0; l < 20; ++l) EXPECT_EQ(At(b, base + 104 + 4 * l), -1) << "record " << n;
    }
    EXPECT_STREQ(ProfinetStationName, "----------");
}

TEST_F(ImageTest, EveryHeaderDefaultMatchesTheNamedField)
{
    const ConfigImage image = DefaultImage();
    for (size_t off = 4; off <= 268; off += 4)
        EXPECT_EQ(GetHeaderSetting(image.Header, off), HeaderSettingDefault(off)) << "offset " << off;
    // The offset loop above cannot tell which field lies where, so a few fields are checked by
    // name as well.
    EXPECT_EQ(image.Header.MacId, 63);
    EXPECT_EQ(image.Header.DipTolerance4, 1000);
    EXPECT_EQ(image.Header.DeviceParam94, 2);
}

TEST_F(ImageTest, DefaultsLeaveTheOtherFieldsOfUnusedRecords)
{
    // Setting defaults frees a record but keeps its old mode and counter, so a record has to go
    // through InitFunctionRecord before it is used again.
    CurrentImage.Functions[7].Used = 1;
    CurrentImage.Functions[7].Mode = 5;
    CurrentImage.Functions[7].Counter = 99;
    SetImageDefaults();
    EXPECT_EQ(CurrentImage.Functions[7].Used, 0);
    EXPECT_EQ(CurrentImage.Functions[7].Mode, 5);
    EXPECT_EQ(CurrentImage.Functions[7].Counter, 99);
}

TEST_F(ImageTest, InitFunctionRecordTakesTheHeaderDefaults)
{
    const ConfigImage image = DefaultImage();
    FunctionRecord r;
    // The 0x5A pattern makes a field that is left unwritten differ from the values expected below.
    std::memset(&r, 0x5A, sizeof r);
    InitFunctionRecord(image.Header, r);
    EXPECT_EQ(r.Used, 0);
    EXPECT_EQ(r.ToolName[0], '\0');
    EXPECT_EQ(r.Mode, 1);
    EXPECT_EQ(r.BackMode, 0);
    EXPECT_EQ(r.BackModeKO, 0);
    EXPECT_EQ(r.Flags, 0);
    EXPECT_EQ(r.TeachAngle, 27000);
    EXPECT_EQ(r.Tolerance, 300);
    EXPECT_EQ(r.ObjectAngle, 0);
    EXPECT_EQ(r.Out1Funktion, 1);
    EXPECT_EQ(r.Out2Funktion, 2);
    EXPECT_EQ(r.Out3Funktion, 2);
    EXPECT_EQ(r.Out4Funktion, 1);
    EXPECT_EQ(r.Counter, 0);
    EXPECT_EQ(r.AlarmCounter, 0);
    EXPECT_EQ(r.NextFunction, -1);
    EXPECT_EQ(r.NextFunctionKO, -1);
    for (int32_t link : r.Links) EXPECT_EQ(link, -1);
}

TEST_F(ImageTest, InitFunctionRecordFromOtherDefaults)
{
    ConfigHeader h = DefaultImage().Header;
    h.DefaultAreaRel = 1;
    h.DefaultMode = 4;
    h.DefaultBackMode = 3;
    h.DefaultBackAngle = 1234;
    h.DefaultIntensity = 5;
    h.DefaultArea1a = 11;
    h.DefaultArea2b = -7;
    h.DeviceParam39 = 77;
    FunctionRecord r{};
    InitFunctionRecord(h, r);
    // The area default ends up in bit 0 of Flags.
    EXPECT_EQ(r.Flags, 1);
    EXPECT_EQ(r.Mode, 4);
    EXPECT_EQ(r.BackMode, 3);
    // One header default feeds both back modes.
    EXPECT_EQ(r.BackModeKO, 3);
    EXPECT_EQ(r.BackAngle, 1234);
    EXPECT_EQ(r.Intensity, 5);
    EXPECT_EQ(r.Area1a, 11);
    EXPECT_EQ(r.Area2b, -7);
}

TEST_F(ImageTest, InitFunctionRecordFromTheImageItWrites)
{
    SetImageDefaults();
    // The defaults of record 0 lie in the same image whose record is written.
    InitFunctionRecord(CurrentImage.Header, CurrentImage.Functions[0]);
    EXPECT_EQ(CurrentImage.Functions[0].TeachAngle, 27000);
}

TEST_F(ImageTest, MacIdFileForm)
{
    // Only 0 and 63 change places, so the same function converts in both directions.
    const struct {
        int32_t in, out;
    } cases[] = {{63, 0}, {0, 63}, {-1, -1}, {1, 1}, {64, 64}, {5, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertMacIdFileForm(c.in), c.out) << c.in;
        EXPECT_EQ(ConvertMacIdFileForm(ConvertMacIdFileForm(c.in)), c.in) << c.in;
    }
}

TEST_F(ImageTest, ProgramParamVersion)
{
    EXPECT_EQ(GetProgramParamVersion(), 0x32333443u);
    // Just the low 16 bits are compared: 0x32333443 gives 0x3443, which lies between the two
    // bounds.
    const uint16_t low = GetProgramParamVersion() & 0xFFFF;
    EXPECT_GT(low, 0x3343);  // a file of record format 51
    EXPECT_LT(low, 0x3543);
}

TEST_F(ImageTest, BytesAreLittleEndianFieldByField)
{
    ConfigImage image = DefaultImage();
    image.Header.Version = 0x11223344;
    image.Header.Position2 = -2;
    // The last reserved value lies at 272 + 4 * 69 = 548.
    image.Header.Reserved[69] = 0x01020304;
    FunctionRecord& r = image.Functions[511];
    r.Used = 1;
    // The name fills all 16 bytes and leaves no room for a closing zero, so it has to be copied
    // and compared by length.
    std::memcpy(r.ToolName, "Bohrer\xE4 12345678", 16);
    r.Mode = 0x0A0B0C0D;
    r.Links[19] = 0x7F000001;
    const auto b = Bytes(image);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(b[3], 0x11);
    EXPECT_EQ(At(b, 140), -2);
    EXPECT_EQ(b[548], 0x04);
    EXPECT_EQ(b[551], 0x01);
    const size_t base = 552 + 184 * 511;
    EXPECT_EQ(At(b, base), 1);
    EXPECT_EQ(std::memcmp(b.data() + base + 4, "Bohrer\xE4 12345678", 16), 0);
    EXPECT_EQ(b[base + 20], 0x0D);
    EXPECT_EQ(b[base + 23], 0x0A);
    // Link 19 lies at 104 + 4 * 19 = 180 within the record.
    EXPECT_EQ(At(b, base + 180), 0x7F000001);
    EXPECT_EQ(base + 184, CONFIG_IMAGE_SIZE);

    ConfigImage back{};
    ImageFromBytes(back, b.data(), b.size());
    // Comparing whole structs proves that no field is lost on the way to bytes and back.
    EXPECT_EQ(std::memcmp(&back, &image, sizeof image), 0);
}

TEST_F(ImageTest, PartialBytesFillOnlyWhatTheyReach)
{
    ConfigImage source = DefaultImage();
    // An old file ends after 552 + 128 * 184 = 24104 bytes, so record 127 is the last one it
    // holds.
    source.Functions[127].Used = 1;
    source.Functions[128].Used = 1;
    const auto b = Bytes(source);
    ConfigImage target{};
    // A value that is not in the source shows whether record 128 is left alone.
    target.Functions[128].Mode = 42;
    ImageFromBytes(target, b.data(), OLD_CONFIG_FILE_SIZE);
    EXPECT_EQ(target.Functions[127].Used, 1);
    EXPECT_EQ(target.Functions[128].Used, 0);
    EXPECT_EQ(target.Functions[128].Mode, 42);
    // A field cut in half is not read.
    ConfigImage cut{};
    ImageFromBytes(cut, b.data(), 10);
    EXPECT_EQ(cut.Header.Version, 0x3443u);
    EXPECT_EQ(cut.Header.RotDir, 0);  // 1 in the bytes, at 8 to 11
}

}  // namespace
