/*
 * Exercises the checks on a configuration image: value ranges, limits of old devices, links, zero
 * filling and header settings that a device does not know. The tests start from a default image,
 * spoil one or more fields and compare the result together with the error details. Much of the
 * checking is about order, because the first failure found decides what is reported.
 * CheckImageRanges and CheckImageForOldDevice get the fixture's own image, while
 * FindUnsupportedHeaderParam reads the global CurrentImage, which therefore has to be filled
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ConfigFixtures.h"
#include "config/ImageChecks.h"
#include "texts/ShowError.h"

namespace {

class ChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigGlobals();
        image = DefaultImage();
    }
    // Replaces the whole record with fresh defaults, so changes made to record n before the call
    // are lost. The returned reference is for spoiling single fields afterwards.
    FunctionRecord& Use(int n, int32_t mode = 1)
    {
        image.Functions[n] = UsedRecord(image, mode);
        return image.Functions[n];
    }
    // Presets the output to -7, which no test expects, so a check that fails to write it is
    // noticed.
    int Ranges(int* special)
    {
        *special = -7;
        return CheckImageRanges(image, special);
    }
    ConfigImage image{};
};

TEST_F(ChecksTest, ZeroFilled)
{
    const uint8_t bytes[] = {0, 0, 0, 5, 0};
    EXPECT_EQ(IsZeroFilled(bytes, 0), 1);
    EXPECT_EQ(IsZeroFilled(bytes, 3), 1);  // the 5 just behind is not seen
    EXPECT_EQ(IsZeroFilled(bytes, 4), 0);  // non-zero last byte
    EXPECT_EQ(IsZeroFilled(bytes + 4, 1), 1);
}

TEST_F(ChecksTest, ZeroFilledClampsACountToTheBytesAvailable)
{
    // A device answer claims 200 payload bytes but holds only 5 behind the known part.
    const uint8_t answer[] = {0, 0, 0, 0, 0, 9};
    // The claimed 200 is cut to the 5 available bytes, which are all zero. With 6 available the 9
    // is reached, a count below the limit is used as it is, and with nothing available the answer
    // is 1.
    EXPECT_EQ(IsZeroFilledClamped(answer, 200, 5), 1);
    EXPECT_EQ(IsZeroFilledClamped(answer, 200, 6), 0);
    EXPECT_EQ(IsZeroFilledClamped(answer, 2, 6), 1);
    EXPECT_EQ(IsZeroFilledClamped(answer, 3, 0), 1);
}

TEST_F(ChecksTest, LinksEmpty)
{
    EXPECT_EQ(AreLinksEmpty(image), 1);
    image.Functions[3].Links[4] = 5;  // unused record: not seen
    EXPECT_EQ(AreLinksEmpty(image), 1);
    for (int l = 0; l < 20; ++l) Use(10).Links[l] = l % 2 ? 0 : -1;
    EXPECT_EQ(AreLinksEmpty(image), 1);
    // One link in the last slot is enough, so the scan has to cover all 20 slots.
    image.Functions[10].Links[19] = 5;
    EXPECT_EQ(AreLinksEmpty(image), 0);
    image.Functions[10].Links[19] = 0;
    image.Functions[3].Used = 7;  // any non-zero value makes a record used
    EXPECT_EQ(AreLinksEmpty(image), 0);
}

TEST_F(ChecksTest, HeaderRanges)
{
    // Neighbouring values pin the limits: at offset 196, 32767 passes while 32768 and -1 fail.
    // Negative values are not refused everywhere, as -3 at offset 56 and -1 at offset 132 pass.
    struct Case {
        size_t offset;
        int32_t value;
        int expected;
    } const cases[] = {
        {52, 1, 1},  {52, 2, 0},   {52, -1, 0},     {52, 3, 0},      {56, 7, 1},   {56, 8, 0},
        {56, -3, 1}, {60, 4, 1},   {60, 5, 0},      {84, 15, 0},     {88, 15, 0},  {92, 15, 0},
        {96, 15, 0}, {96, 14, 1},  {116, 15, 1},    {116, 16, 0},    {116, -1, 0}, {132, 1, 1},
        {132, 2, 0}, {132, -1, 1}, {196, 32767, 1}, {196, 32768, 0}, {196, -1, 0},
    };
    for (const Case& c : cases) {
        ConfigImage copy = image;
        SetHeaderSetting(copy.Header, c.offset, c.value);
        int special = -7;
        EXPECT_EQ(CheckImageRanges(copy, &special), c.expected) << "offset " << c.offset << " value " << c.value;
        EXPECT_EQ(special, 0);
    }
}

TEST_F(ChecksTest, FailingHeaderExaminesNoFunction)
{
    // Mode 128 would set special to 1 if the functions were reached; the 0 below shows that the
    // bad header ended the check.
    Use(0, 128);
    image.Header.DefaultAreaRel = 3;
    int special;
    EXPECT_EQ(Ranges(&special), 0);
    EXPECT_EQ(special, 0);
}

TEST_F(ChecksTest, FunctionModes)
{
    // Special is 1 for a refused mode with bit 7 set: 384 is 256 + 128 and counts, while 8 and 256
    // fail without it.
    struct Case {
        int32_t mode;
        int result;
        int special;
    } const cases[] = {{128, 0, 1}, {131, 0, 1}, {8, 0, 0}, {384, 0, 1}, {256, 0, 0}, {-1, 1, 0}, {7, 1, 0}};
    for (const Case& c : cases) {
        // Builds a new image for each row; otherwise the bad record of the row before would still
        // fail.
        SetUp();
        Use(5, c.mode);
        int special;
        EXPECT_EQ(Ranges(&special), c.result) << "mode " << c.mode;
        EXPECT_EQ(special, c.special) << "mode " << c.mode;
    }
}

TEST_F(ChecksTest, OtherFieldsAreTestedBeforeTheMode)
{
    // Both fields are out of range, and special tells which was met first: mode 130 alone would
    // give 1.
    Use(2, 130).BackMode = 5;
    int special;
    EXPECT_EQ(Ranges(&special), 0);
    EXPECT_EQ(special, 0);
}

TEST_F(ChecksTest, FunctionFields)
{
    // The two refused flag values mark the gaps: 0x2F holds bits 0 to 3 and 5, while bit 4 (0x10)
    // and bit 6 (0x40) fail.
    struct Case {
        const char* what;
        void (*change)(FunctionRecord&);
        int expected;
    } const cases[] = {
        {"BackMode 5", [](FunctionRecord& r) { r.BackMode = 5; }, 0},
        {"BackMode -2", [](FunctionRecord& r) { r.BackMode = -2; }, 1},
        {"Flags 0x2F", [](FunctionRecord& r) { r.Flags = 0x2F; }, 1},
        {"Flags 0x10", [](FunctionRecord& r) { r.Flags = 0x10; }, 0},
        {"Flags 0x40", [](FunctionRecord& r) { r.Flags = 0x40; }, 0},
        {"Out1 15", [](FunctionRecord& r) { r.Out1Funktion = 15; }, 0},
        {"Out4 15", [](FunctionRecord& r) { r.Out4Funktion = 15; }, 0},
        {"Out3 14", [](FunctionRecord& r) { r.Out3Funktion = 14; }, 1},
        {"BackModeKO 5", [](FunctionRecord& r) { r.BackModeKO = 5; }, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(Use(300));
        int special;
        EXPECT_EQ(Ranges(&special), c.expected) << c.what;
        EXPECT_EQ(special, 0) << c.what;
        // The same record unused is ignored.
        image.Functions[300].Used = 0;
        EXPECT_EQ(Ranges(&special), 1) << c.what;
    }
}

TEST_F(ChecksTest, TheLowestFailingFunctionDecides)
{
    Use(4).Out2Funktion = 20;
    Use(9, 129);
    int special;
    EXPECT_EQ(Ranges(&special), 0);
    EXPECT_EQ(special, 0);
    // With function 4 in range again the scan gets as far as function 9, whose mode 129 sets
    // special.
    image.Functions[4].Out2Funktion = 0;
    EXPECT_EQ(Ranges(&special), 0);
    EXPECT_EQ(special, 1);
}

// Fills the error record with odd values before each test, so it shows which fields the check
// writes and which it leaves.
class OldDeviceTest : public ChecksTest {
protected:
    void SetUp() override
    {
        ChecksTest::SetUp();
        error = ErrorInfo{99, 0, 0, 7, 1234, 5678};
    }
    ErrorInfo error{};
};

TEST_F(OldDeviceTest, HeaderLimits)
{
    // The reported index is the offset divided by 4, less 1: offset 56 gives 13 and offset 96
    // gives 23. The default mode is limited to 4 here, although a function record may have mode 7.
    struct Case {
        size_t offset;
        int32_t value;
        int32_t index;  // -1: passes
    } const cases[] = {{56, 5, 13}, {56, 4, -1}, {56, -1, -1}, {84, 8, 20},
                       {88, 8, 21}, {92, 9, 22}, {96, 8, 23},  {96, 7, -1}};
    for (const Case& c : cases) {
        SetUp();
        SetHeaderSetting(image.Header, c.offset, c.value);
        const int result = CheckImageForOldDevice(image, 0, &error);
        EXPECT_EQ(result, c.index == -1 ? 1 : 0) << "offset " << c.offset;
        EXPECT_EQ(error.code, c.index == -1 ? 0 : 30);
        EXPECT_EQ(error.kind, KIND_ERROR);
        EXPECT_EQ(error.section, ERR_QZR);
        EXPECT_EQ(ErrorParamIndex, c.index);
        // Mode is 1 once the check has gone on to the functions and 0 when it stopped at the
        // header.
        EXPECT_EQ(error.mode, c.index == -1 ? 1 : 0);
    }
}

TEST_F(OldDeviceTest, FirstFailingHeaderTestWinsAndNoFunctionIsTested)
{
    image.Header.DefaultMode = 6;
    image.Header.DefaultOut1Funktion = 9;
    Use(3, 9);
    EXPECT_EQ(CheckImageForOldDevice(image, 0, &error), 0);
    // Three values are too high, but DefaultMode at index 13 is tested before the outputs, which
    // start at 20. The entry number stays -1 because function 3 is not reached.
    EXPECT_EQ(ErrorParamIndex, 13);
    EXPECT_EQ(error.mode, 0);
    EXPECT_EQ(ErrorEntryNumber, -1);
}

TEST_F(OldDeviceTest, SkippingFunctions)
{
    Use(3, 9);
    EXPECT_EQ(CheckImageForOldDevice(image, 1, &error), 1);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.mode, 0);
}

TEST_F(OldDeviceTest, Functions)
{
    // Functions have their own parameter numbers: 9 for the mode and 20 to 23 for the four
    // outputs.
    struct Case {
        void (*change)(FunctionRecord&);
        int32_t parameter;
    } const cases[] = {
        {[](FunctionRecord& r) { r.Mode = 128; }, 9},
        {[](FunctionRecord& r) { r.Mode = 3, r.Out3Funktion = 8; }, 22},
        {[](FunctionRecord& r) { r.Out1Funktion = 8; }, 20},
        {[](FunctionRecord& r) { r.Out4Funktion = 14; }, 23},
        {[](FunctionRecord& r) { r.Out2Funktion = 10; }, 21},
    };
    for (const Case& c : cases) {
        SetUp();
        ErrorEntryNumber = -1;
        c.change(Use(200));
        image.Functions[100] = image.Functions[200];
        image.Functions[100].Used = 0;  // fails too, but unused
        Use(450, 9);                    // fails too, later
        EXPECT_EQ(CheckImageForOldDevice(image, 0, &error), 0);
        EXPECT_EQ(error.code, 30);
        EXPECT_EQ(error.mode, 1);
        EXPECT_EQ(error.parameter, c.parameter);
        EXPECT_EQ(ErrorEntryNumber, 200);
    }
}

TEST_F(OldDeviceTest, PassKeepsParameterAndExtra)
{
    Use(0, 7);
    Use(511, 7);  // beyond any FunctionCount: tested too
    EXPECT_EQ(CheckImageForOldDevice(image, 0, &error), 1);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.mode, 1);
    // A pass resets the code but leaves these two as they were, so they mean something only after
    // a failure.
    EXPECT_EQ(error.parameter, 1234);
    EXPECT_EQ(error.extra, 5678);
    image.Functions[511].Mode = 8;
    EXPECT_EQ(CheckImageForOldDevice(image, 0, &error), 0);
    EXPECT_EQ(ErrorEntryNumber, 511);
}

TEST_F(ChecksTest, FunctionCompatibility)
{
    // The non-zero start value proves that the call writes detail.
    uint16_t detail = 0xBEEF;
    const uint8_t packed[52] = {};
    EXPECT_EQ(CheckFunctionCompatibility(packed, &detail), 1);
    EXPECT_EQ(detail, 0);
}

class HeaderParamTest : public ChecksTest {
protected:
    void SetUp() override
    {
        ChecksTest::SetUp();
        // FindUnsupportedHeaderParam takes no image, so the defaults have to be put into the
        // global one.
        CurrentImage = image;
    }
    // Checks on each call that the return value agrees with the index: 1 goes with -1, meaning
    // nothing unsupported, and 0 with a real index.
    int32_t Find(uint8_t count, int* result = nullptr)
    {
        int32_t index = 12345;
        const int r = FindUnsupportedHeaderParam(&index, count);
        EXPECT_EQ(r, index == -1 ? 1 : 0);
        if (result) *result = r;
        return index;
    }
};

TEST_F(HeaderParamTest, NewDevicesTakeEverything)
{
    CurrentImage.Header.HomePosOffset = 5;
    CurrentImage.Header.RelaySwitch = 1;
    // 67 is the last header offset, 268, divided by 4, so a count of 67 covers the whole header.
    EXPECT_EQ(Find(67), -1);
    EXPECT_EQ(Find(255), -1);
}

TEST_F(HeaderParamTest, DefaultsStopAtTheMacId)
{
    CurrentImage.Header.DipTolerance1 = 10;  // later rows are not looked at
    EXPECT_EQ(Find(36), 53);
}

TEST_F(HeaderParamTest, Rows)
{
    // A setting is covered once count reaches its offset divided by 4, and an uncovered one is
    // reported as that quotient plus 3. Offset 164 gives 41: with count 40 the value 2 is reported
    // as 44, with count 41 it passes. What counts as in use differs: 1 passes at offset 164, -5 is
    // reported at 148 but not at 176, and offsets 168, 172, 248 and 264 pass even with count 0.
    struct Case {
        size_t offset;
        int32_t value;
        uint8_t count;
        int32_t index;
    } const cases[] = {
        {164, 1, 40, -1},  {164, 2, 40, 44}, {164, 2, 41, -1}, {148, -5, 36, 40}, {148, 7, 40, -1}, {148, 7, 36, 40},
        {176, -5, 36, -1}, {176, 1, 43, 47}, {268, 1, 66, 70}, {268, 1, 67, -1},  {240, 3, 59, 63}, {168, 9, 0, -1},
        {172, 9, 0, -1},   {248, 9, 0, -1},  {264, 9, 0, -1},  {152, -1, 37, 41}, {196, 1, 48, 52},
    };
    for (const Case& c : cases) {
        SetUp();
        // Nothing in use but the setting of the case.
        CurrentImage.Header.MacId = 0;
        // The defaults of these fields and of the MAC id are not zero and count as in use, so at
        // low counts they would be reported in place of the setting under test.
        CurrentImage.Header.DipTolerance1 = CurrentImage.Header.DipTolerance2 = 0;
        CurrentImage.Header.DipTolerance3 = CurrentImage.Header.DipTolerance4 = 0;
        SetHeaderSetting(CurrentImage.Header, c.offset, c.value);
        EXPECT_EQ(Find(c.count), c.index) << "offset " << c.offset << " value " << c.value;
    }
}

}  // namespace
