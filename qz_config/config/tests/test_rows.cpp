#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ConfigFixtures.h"
#include "config/ConfigFile.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"

namespace {

std::u16string D(int16_t n, bool removeAmpersand = false) { return DiskText(n, removeAmpersand); }

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigGlobals();
        UseStagedTexts();
        SetImageDefaults();
    }
    FunctionRecord& Use(int n, int32_t mode = 1)
    {
        CurrentImage.Functions[n] = UsedRecord(CurrentImage, mode);
        return CurrentImage.Functions[n];
    }
    FunctionRow Row(int n)
    {
        BuildFunctionRow(static_cast<uint16_t>(n));
        EXPECT_TRUE(LastBuiltRow);
        return *LastBuiltRow;
    }
};

TEST_F(RowsTest, TextsAreDistinct)
{
    // The cells below are only meaningful when the lookups find their own rows.
    EXPECT_NE(D(141, true), D(142, true));
    EXPECT_NE(D(123), D(124));
    EXPECT_NE(D(136, true), D(242, true));
    EXPECT_EQ(D(144).find(u"TXT$NOT$FOUND"), std::u16string::npos);
}

struct CellCase {
    const char* what;
    std::function<void(FunctionRecord&)> set;
    int cell;
    std::function<std::u16string()> expected;
    int family10 = 0;
    int scanningMode = 0;
};

TEST_F(RowsTest, CellsFromRecordValues)
{
    const CellCase cases[] = {
        {"number", [](FunctionRecord&) {}, 0, [] { return u"005"; }},
        {"name", [](FunctionRecord& r) { std::memcpy(r.ToolName, "Fr\xE4ser \x80", 9); }, 1,
         [] { return u"Fräser €"; }},
        {"name of 16 bytes", [](FunctionRecord& r) { std::memcpy(r.ToolName, "ABCDEFGHIJKLMNOP", 16); }, 1,
         [] { return u"ABCDEFGHIJKLMNOP"; }},
        {"name, small model", [](FunctionRecord& r) { std::memcpy(r.ToolName, "X", 2); }, 1, [] { return u""; }, 1},
        {"mode 0", [](FunctionRecord& r) { r.Mode = 0; }, 2, [] { return D(122); }},
        {"mode 1", [](FunctionRecord& r) { r.Mode = 1; }, 2, [] { return D(120); }},
        {"mode 2", [](FunctionRecord& r) { r.Mode = 2; }, 2, [] { return D(243); }},
        {"mode 3", [](FunctionRecord& r) { r.Mode = 3; }, 2, [] { return D(174); }},
        {"mode 4", [](FunctionRecord& r) { r.Mode = 4; }, 2, [] { return D(228); }},
        {"mode 5", [](FunctionRecord& r) { r.Mode = 5; }, 2, [] { return D(230); }},
        {"mode 6", [](FunctionRecord& r) { r.Mode = 6; }, 2, [] { return D(260); }},
        {"mode 7", [](FunctionRecord& r) { r.Mode = 7; }, 2, [] { return D(276); }},
        {"mode 128", [](FunctionRecord& r) { r.Mode = 128; }, 2, [] { return D(292); }},
        {"mode 129", [](FunctionRecord& r) { r.Mode = 129; }, 2, [] { return D(291); }},
        {"mode 130", [](FunctionRecord& r) { r.Mode = 130; }, 2, [] { return D(175); }},
        {"mode 131", [](FunctionRecord& r) { r.Mode = 131; }, 2, [] { return D(176); }},
        {"mode 9", [](FunctionRecord& r) { r.Mode = 9; }, 2, [] { return D(144); }},
        {"return angle, KO mark", [](FunctionRecord& r) { r.BackMode = 4, r.BackAngle = 4500, r.BackModeKO = 1; }, 3,
         [] { return u"45.00*"; }},
        {"return mode 0, mode 7", [](FunctionRecord& r) { r.BackMode = 0, r.Mode = 7, r.BackAngle = 25; }, 3,
         [] { return D(123) + u"/  2.5 s"; }},
        {"return mode 1, mode 128", [](FunctionRecord& r) { r.BackMode = 1, r.Mode = 128, r.BackAngle = 17; }, 3,
         [] { return D(124) + u"/   17 "; }},
        {"return mode 2, mode 129", [](FunctionRecord& r) { r.BackMode = 2, r.Mode = 129, r.BackAngle = 150; }, 3,
         [] { return D(126) + u"/1.50 s "; }},
        {"return mode 3", [](FunctionRecord& r) { r.BackMode = 3, r.BackModeKO = 3; }, 3, [] { return D(127); }},
        {"return mode 7", [](FunctionRecord& r) { r.BackMode = 7; }, 3, [] { return D(144); }},
        {"return in mode 3", [](FunctionRecord& r) { r.Mode = 3, r.BackModeKO = 1; }, 3, [] { return u""; }},
        {"return in mode 6", [](FunctionRecord& r) { r.Mode = 6; }, 3, [] { return u""; }},
        {"return angle, small model", [](FunctionRecord& r) { r.BackMode = 4, r.BackModeKO = 1; }, 3,
         [] { return u"*"; }, 1},
        {"return mode 1, small model", [](FunctionRecord& r) { r.BackMode = 1; }, 3, [] { return D(124); }, 1},
        {"no next function", [](FunctionRecord& r) { r.NextFunction = -1; }, 4, [] { return u"    "; }},
        {"next function", [](FunctionRecord& r) { r.NextFunction = 12; }, 4, [] { return u"  12"; }},
        {"next function, small model", [](FunctionRecord& r) { r.NextFunction = 2; }, 4, [] { return u""; }, 1},
        {"next on KO", [](FunctionRecord& r) { r.NextFunctionKO = 511; }, 5, [] { return u" 511"; }},
        {"no next on KO", [](FunctionRecord&) {}, 5, [] { return u"    "; }},
        {"object angle", [](FunctionRecord& r) { r.ObjectAngle = -250; }, 6, [] { return u"-2.50"; }},
        {"object angle, mode 128", [](FunctionRecord& r) { r.Mode = 128, r.ObjectAngle = 1234; }, 6,
         [] { return u" 1234"; }},
        {"object angle, small model", [](FunctionRecord& r) { r.ObjectAngle = 100; }, 6, [] { return u""; }, 1},
        {"teach angle", [](FunctionRecord&) {}, 7, [] { return u"270.00"; }},
        {"tolerance", [](FunctionRecord& r) { r.Tolerance = 5; }, 8, [] { return u"0.05"; }},
        {"tolerance, fast scanning", [](FunctionRecord& r) { r.Tolerance = 51; }, 8, [] { return u"0.51 !!"; }, 0, 2},
        {"tolerance 0.50, fast scanning", [](FunctionRecord& r) { r.Tolerance = 50; }, 8, [] { return u"0.50"; }, 0, 2},
        {"tolerance, vibration tolerant", [](FunctionRecord& r) { r.Tolerance = 51; }, 8, [] { return u"0.51"; }, 0, 1},
        {"intensity 0", [](FunctionRecord& r) { r.Intensity = 0; }, 9, [] { return D(239); }},
        {"intensity 3", [](FunctionRecord& r) { r.Intensity = 3; }, 9, [] { return u" 4"; }},
        {"intensity 7", [](FunctionRecord& r) { r.Intensity = 7; }, 9, [] { return D(240); }},
        {"intensity 12", [](FunctionRecord& r) { r.Intensity = 12; }, 9, [] { return u"13"; }},
        {"intensity 0, small model", [](FunctionRecord& r) { r.Intensity = 0; }, 9, [] { return D(235); }, 1},
        {"intensity 3, small model", [](FunctionRecord& r) { r.Intensity = 3; }, 9, [] { return D(238); }, 1},
        {"intensity 4, small model", [](FunctionRecord& r) { r.Intensity = 4; }, 9, [] { return u"SW-Error"; }, 1},
        {"counter", [](FunctionRecord& r) { r.Counter = 7; }, 10, [] { return u"    7"; }},
        {"alarm level", [](FunctionRecord& r) { r.AlarmCounter = 123456; }, 11, [] { return u"123456"; }},
        {"output 1", [](FunctionRecord& r) { r.Out1Funktion = 0; }, 12, [] { return D(131, true); }},
        {"output 2 code 5", [](FunctionRecord& r) { r.Out2Funktion = 5; }, 13, [] { return D(136, true); }},
        {"output 3 code 8", [](FunctionRecord& r) { r.Out3Funktion = 8; }, 14, [] { return D(123, true); }},
        {"output 4 code 14", [](FunctionRecord& r) { r.Out4Funktion = 14; }, 15, [] { return D(316, true); }},
        {"output code 15", [](FunctionRecord& r) { r.Out1Funktion = 15; }, 12, [] { return D(144, true); }},
        {"output code -1", [](FunctionRecord& r) { r.Out1Funktion = -1; }, 12, [] { return D(144, true); }},
        {"output 4, small model", [](FunctionRecord&) {}, 15, [] { return u""; }, 1},
        {"output 3, small model", [](FunctionRecord& r) { r.Out3Funktion = 9; }, 14, [] { return D(258, true); }, 1},
        {"area, special relative", [](FunctionRecord& r) { r.Flags = 1, r.Area1a = 0xC002; }, 16,
         [] { return D(142, true) + u" rel"; }},
        {"area, negative", [](FunctionRecord& r) { r.Area1b = -5; }, 17, [] { return D(144, true) + u" abs"; }},
        {"area, special 1", [](FunctionRecord& r) { r.Area2a = 0xC001; }, 18, [] { return D(141, true) + u" abs"; }},
        {"area, special 3", [](FunctionRecord& r) { r.Area2b = 0xFFC3; }, 19, [] { return D(143, true) + u" abs"; }},
        {"area, value", [](FunctionRecord& r) { r.Area2b = 2700; }, 19, [] { return u"27.00 abs"; }},
        {"area, value in mode 128", [](FunctionRecord& r) { r.Mode = 128, r.Area1a = 5; }, 16,
         [] { return u"0.05 abs"; }},
        {"area, small model", [](FunctionRecord& r) { r.Area1a = 5; }, 16, [] { return u""; }, 1},
    };
    for (const CellCase& c : cases) {
        SetUp();
        FamilyFlag10 = c.family10;
        ScanningModeItemIndex = c.scanningMode;
        c.set(Use(5));
        const FunctionRow row = Row(5);
        EXPECT_EQ(row[c.cell], c.expected()) << c.what;
    }
}

TEST_F(RowsTest, ClusterRows)
{
    Use(3);
    for (int n = 8; n < 12; ++n) {
        FunctionRecord& r = Use(n);
        r.Flags = FLAG_CLUSTER_MEMBER | (n & 1 ? FLAG_CLUSTER_RIGHT : 0) | (n & 2 ? FLAG_CLUSTER_LEFT : 0);
        r.ObjectAngle = 1000 + n;
        r.Counter = n;
    }
    RebuildFunctionRows();
    ASSERT_EQ(FunctionRows.size(), 5u);
    const char16_t* first[] = {u"003", u"008 RL", u"009 R", u"010 L", u"011 LR"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ((*FunctionRows[k])[0], first[k]);
    EXPECT_EQ(FunctionRowIndex[9], 2);
    for (int k : {1, 4}) {
        for (int c = 6; c <= 11; ++c) EXPECT_EQ((*FunctionRows[k])[c], u"---") << k << "/" << c;
        for (int c = 16; c <= 19; ++c) EXPECT_EQ((*FunctionRows[k])[c], u"   ") << k << "/" << c;
    }
    EXPECT_EQ((*FunctionRows[2])[6], u"10.09");
    EXPECT_EQ((*FunctionRows[3])[10], u"   10");
    for (int k : {2, 3})
        for (int c = 16; c <= 19; ++c) EXPECT_EQ((*FunctionRows[k])[c], u"   ");
    EXPECT_EQ(GetRowFunctionNumber(4), 11);
    EXPECT_EQ(GetRowFunctionNumber(0), 3);
    EXPECT_EQ(GetRowFunctionNumber(5), -1);
    EXPECT_EQ(GetRowFunctionNumber(-1), -1);
}

TEST_F(RowsTest, ClusterOuterRowOfTheSmallModel)
{
    FamilyFlag10 = 1;
    Use(0).Flags = FLAG_CLUSTER_MEMBER;
    const FunctionRow row = Row(0);
    EXPECT_EQ(row[6], u"");
    EXPECT_EQ(row[7], u"---");
    EXPECT_EQ(row[16], u"   ");
}

TEST_F(RowsTest, RebuildListsUsedFunctionsOnly)
{
    RebuildFunctionRows();
    EXPECT_TRUE(FunctionRows.empty());
    for (int32_t i : FunctionRowIndex) EXPECT_EQ(i, -1);

    Use(0);
    Use(511);
    CurrentImage.Functions[7].Used = -3;  // any non-zero value
    RebuildFunctionRows();
    ASSERT_EQ(FunctionRows.size(), 3u);
    EXPECT_EQ(FunctionRowIndex[0], 0);
    EXPECT_EQ(FunctionRowIndex[7], 1);
    EXPECT_EQ(FunctionRowIndex[511], 2);
    EXPECT_EQ(FunctionRowIndex[1], -1);
    EXPECT_EQ((*FunctionRows[2])[0], u"511");
}

TEST_F(RowsTest, RefreshReplacesOneRow)
{
    Use(2);
    Use(9);
    Use(20);
    RebuildFunctionRows();
    const FunctionRow before0 = *FunctionRows[0];
    CurrentImage.Functions[9].ObjectAngle = 4711;
    CurrentImage.Functions[2].ObjectAngle = 99;  // not refreshed
    RefreshFunctionRow(9);
    EXPECT_EQ((*FunctionRows[1])[6], u"47.11");
    EXPECT_EQ(*FunctionRows[0], before0);
    EXPECT_EQ(FunctionRows.size(), 3u);
    RefreshFunctionRow(3);  // no row: nothing happens
    RefreshFunctionRow(600);
    EXPECT_EQ(FunctionRows.size(), 3u);
}

TEST_F(RowsTest, CellFormattersIgnoreTheLocale)
{
    EXPECT_EQ(FormatFixed(-0.05, 3, 2), u"-0.05");
    EXPECT_EQ(FormatFixed(2.5, 5, 1), u"  2.5");
    EXPECT_EQ(FormatFixed(123456.78, 3, 2), u"123456.78");
    std::u16string buffer = u"old";
    EXPECT_EQ(&FormatAreaLimit(0, 0, buffer), &buffer);
    EXPECT_EQ(buffer, u"0.00 abs");
}

}  // namespace

namespace {

// The texts that the function list asks for through its tables, and the messages of the
// file loader, exist in every shipped language.
TEST(ConfigTexts, ExistInEveryLanguage)
{
    UseStagedTexts();
    std::vector<std::pair<std::u16string, int16_t>> wanted;
    for (int16_t id : FunctionGridHeaderIds) wanted.push_back({u"DISK_TXT", id});
    for (int16_t id : OutputFunctionTextIds) wanted.push_back({u"DISK_TXT", id});
    for (int16_t id : OutputFunctionItemIds) wanted.push_back({u"DISK_TXT", id});
    for (int32_t id : {19, 20, 21, 22, 29, ERR_CONFIG_FILE_UNREADABLE})
        wanted.push_back({u"ERR_HOST", static_cast<int16_t>(id)});
    const std::string saved = TextFolder;
    for (const char* language : {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"}) {
        TextFolder = AppFolder + "TEXTE_UNI/" + language + "/";
        for (const auto& [section, number] : wanted) {
            char16_t buffer[256] = {};
            uint8_t failed = 1;
            ReadTextRecord(section == u"DISK_TXT" ? DISK_TXT_WIDTH : ERR_TXT_WIDTH, section, number, buffer, &failed);
            EXPECT_TRUE(!failed && buffer[0] != u'\0') << language << " has no text " << number;
        }
    }
    TextFolder = saved;
}

}  // namespace
