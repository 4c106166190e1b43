// The scanner list: offline from SCANNER.LST, online from the simulated device's sets, and the
// mapping between list positions and scanner codes.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TransferFixture.h"
#include "scanner/ScannerList.h"
#include "scanner/ScannerSetService.h"
#include "scanner/ScannerSetTransfer.h"
#include "scanner/ScannerState.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"

namespace fs = std::filesystem;

namespace {

// Expected names are written as single-byte literals and widened with AnsiToWide, so a case can
// give a name with the very bytes it puts into the list file, such as "Caf\xE9".
std::vector<std::u16string> Names(std::initializer_list<const char*> ansi)
{
    std::vector<std::u16string> out;
    for (const char* a : ansi) out.push_back(AnsiToWide(a));
    return out;
}

// The two user set entries follow the standard types even when an offline build fails on a bad
// line or on too few types. With no file at all they are absent.
std::vector<std::u16string> WithUserSets(std::vector<std::u16string> types)
{
    types.push_back(u"USER_0_NotDef");
    types.push_back(u"USER_1_NotDef");
    return types;
}

// Five types is the smallest list that builds with result 1; the same list cut to four gives 0 and
// a message.
const char* const kFiveLines = "00 One\n00 Two\n00 Three\n00 Four\n00 Five\n";

}  // namespace

// The list builder works on process-wide state (application folder, type count, flag table,
// auto-detection text, working set), so each test starts from its own folder and hands that state
// back cleared.
class ScannerList : public TransferFixture {
protected:
    fs::path folder;
    std::string savedAppFolder;
    std::vector<std::u16string> list;

    void SetUp() override
    {
        TransferFixture::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("qz_scanner_list_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Must be read before SetAppFolder replaces it, or TearDown would restore the temporary
        // folder.
        savedAppFolder = AppFolder;
        SetAppFolder(folder.string());
        AutoDetectText.clear();
    }
    void TearDown() override
    {
        SetAppFolder(savedAppFolder);
        fs::remove_all(folder);
        ScannerTypeCount = 0;
        std::fill(std::begin(ScannerFlags), std::end(ScannerFlags), 0);
        AutoDetectText.clear();
        ScannerSet = ScannerParamSet{};
        TransferFixture::TearDown();
    }
    // Binary mode keeps CR LF and the high bytes exactly as given. The temporary stream closes at
    // the end of the statement, so the file is complete before a build reads it.
    void WriteList(const std::string& content) { std::ofstream(folder / "SCANNER.LST", std::ios::binary) << content; }
    // Earlier boxes are dropped first, so what is in prompts afterwards comes from this one build.
    int Offline()
    {
        CurrentDataPath.SourceKind = SOURCE_FILE;
        prompts->Clear();
        return BuildScannerList(list, &GlobalErrorInfo);
    }
    int Online()
    {
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        prompts->Clear();
        return BuildScannerList(list, &GlobalErrorInfo);
    }
    // The change runs inside Locked, on the device's own map and not a copy; the reference must
    // not be kept past the callback.
    void Sets(const std::function<void(std::map<int, qzsim::ScannerSetBytes>&)>& change)
    {
        model->Locked([&](qzsim::DeviceModel& m) { change(m.Extension<qzsim::ScannerSetService>()->sets()); });
    }
};

TEST_F(ScannerList, OfflineLinesAcceptedAndSkipped)
{
    const std::string longName(120, 'A');
    std::string fifty;
    for (int i = 0; i < 55; ++i) fifty += "01 Head " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::u16string> types;
        std::vector<int32_t> flags;  // of the first positions
    };
    // Flag words are hexadecimal: "1f" gives 31, " 7" gives 7 and "A-" gives 10. A line is skipped
    // when its name is missing or starts with a blank, '!', 0x7F or 0x80, yet 0x80 at the end of a
    // name stays. Of the 120 letters 96 are kept, and the rest does not turn into a second entry.
    // The split literals stop "\x80" and "\x7F" from swallowing the next letter as a hex digit.
    const Case cases[] = {
        {"five lines", kFiveLines, Names({"One", "Two", "Three", "Four", "Five"}), {0, 0, 0, 0, 0}},
        {"flag words",
         "01 One\n1f Two\n 7 Three\nA- Four\n00 Five",
         Names({"One", "Two", "Three", "Four", "Five"}),
         {1, 0x1F, 7, 0xA, 0}},
        {"skipped lines",
         "01\n01 \n01  Blank\n01 !Bang\n01 \x80"
         "Euro\n01 \x7F"
         "Del\n\n" +
             std::string(kFiveLines),
         Names({"One", "Two", "Three", "Four", "Five"}),
         {0, 0, 0, 0, 0}},
        {"CR LF",
         "00 One\r\n01 Two\r\n00 Three\r\n00 Four\r\n00 Five\r\n",
         Names({"One", "Two", "Three", "Four", "Five"}),
         {0, 1, 0, 0, 0}},
        {"Windows-1252 names, a high last byte kept",
         "00 Caf\xE9\n00 Euro\x80\n00 Three\n00 Four\n00 Five\n",
         Names({"Caf\xE9", "Euro\x80", "Three", "Four", "Five"}),
         {0, 0, 0, 0, 0}},
        {"an over-long line is one entry",
         "00 " + longName + "\n02 Two\n00 Three\n00 Four\n00 Five\n",
         {AnsiToWide(longName.substr(0, 96)), u"Two", u"Three", u"Four", u"Five"},
         {0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteList(c.content);
        EXPECT_EQ(Offline(), 1);
        EXPECT_EQ(list, WithUserSets(c.types));
        // The count covers the standard types only; the list is two entries longer.
        EXPECT_EQ(ScannerTypeCount, c.types.size());
        for (size_t i = 0; i < c.flags.size(); ++i) EXPECT_EQ(ScannerFlags[i], c.flags[i]) << i;
        EXPECT_TRUE(prompts->shown.empty()) << prompts->LastText();
        // Offline there is no device name to show, so the text is the fixed one without the star
        // that online names get.
        EXPECT_EQ(AutoDetectText, "WZ_AutoDetect");
    }
    // More lines than flag words: all listed, the flags beyond the table dropped.
    WriteList(fifty);
    EXPECT_EQ(Offline(), 1);
    EXPECT_EQ(ScannerTypeCount, 55);
    EXPECT_EQ(list.size(), 57u);
    // All 55 lines carry flag 01. Position 49 still has it, while 52 reads 0 although its type is
    // listed; a negative position also reads 0.
    EXPECT_EQ(ScannerFlagAt(49), 1);
    EXPECT_EQ(ScannerFlagAt(52), 0);
    EXPECT_EQ(ScannerFlagAt(-1), 0);
}

TEST_F(ScannerList, OfflineListEndsWhereTheCodesOfStandardTypesEnd)
{
    // Codes from 128 on name the user sets: a standard type there could be chosen but not kept,
    // its stored code would read back as another entry.
    std::string lines;
    for (int i = 0; i < 140; ++i) lines += "00 Head " + std::to_string(i) + "\n";
    WriteList(lines);
    EXPECT_EQ(Offline(), 1);
    // 140 lines give 128 types, positions 0 to 127, and the user sets then take 128 and 129.
    EXPECT_EQ(ScannerTypeCount, 128);
    ASSERT_EQ(list.size(), 130u);
    EXPECT_EQ(list[127], u"Head 127");
    EXPECT_EQ(list[128], u"USER_0_NotDef");
    // With 128 types each position equals its code, so the round trip holds right across the
    // border to the user sets.
    for (int32_t i = 0; i < int32_t(list.size()); ++i) EXPECT_EQ(ScannerCodeToIndex(ScannerIndexToCode(i)), i) << i;
}

TEST_F(ScannerList, OfflineFailuresAreShownOnce)
{
    struct Case {
        const char* what;
        const char* content;  // nullptr: no file
        int result;
        std::vector<std::u16string> list;
        std::string message;
    };
    // The malformed third line ends the reading: "One" and "Two" stay, "Four" is never reached.
    const Case cases[] = {
        {"no file", nullptr, 0, {}, Utf16ToUtf8(DiskText(177, false))},
        {"malformed flag word", "00 One\n00 Two\nzz Bad\n00 Four\n", 0, WithUserSets(Names({"One", "Two"})),
         Utf16ToUtf8(BuildErrorMessage(ErrorInfo{27, KIND_ERROR, ERR_HOST, 0, 0, 0}))},
        {"four types", "00 One\n00 Two\n00 Three\n00 Four\n", 0, WithUserSets(Names({"One", "Two", "Three", "Four"})),
         "The scanner list holds only 4 types; five are needed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "SCANNER.LST");
        if (c.content) WriteList(c.content);
        // The stale entry proves that a failing build also empties the caller's list, even when
        // there is no file.
        list = {u"stale"};
        EXPECT_EQ(Offline(), c.result);
        EXPECT_EQ(list, c.list);
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->LastText(), c.message);
    }
    // A list that does not even start keeps the last auto-detection text.
    AutoDetectText = "Kept*";
    fs::remove(folder / "SCANNER.LST");
    Offline();
    EXPECT_EQ(AutoDetectText, "Kept*");
}

TEST_F(ScannerList, OnlineListsTheDeviceSetsInOrder)
{
    EXPECT_EQ(Online(), 1) << prompts->LastText();
    // Position 0 is always this fixed entry. The name the device holds for set 0 goes into
    // AutoDetectText with a star instead.
    std::vector<std::u16string> expected = {u"WZ_AutoDetect"};
    const auto& names = qzsim::DefaultScannerSetNames();
    for (size_t n = 1; n < names.size(); ++n) expected.push_back(AnsiToWide(names[n]));
    EXPECT_EQ(list, WithUserSets(expected));
    EXPECT_EQ(ScannerTypeCount, 10);
    EXPECT_EQ(AutoDetectText, names[0] + "*");
    EXPECT_EQ(ScannerFlags[7], 1);
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(ScannerList, OnlineVariants)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int result;
        std::vector<std::u16string> list;
        std::string autoDetect;
        size_t boxes;
    };
    // In the first case sets 0, 1, 2 and 4 remain, four types and so too few: result 0, one box
    // and no user set entries. "H" then stands at position 3, not 4. In the last case the read of
    // set 6 fails, but sets 0 to 5 are six types, so the result is still 1 although a box is
    // shown.
    const Case cases[] = {
        {"reserved sets passed over",
         [&] {
             Sets([](auto& s) {
                 s[3] = qzsim::MakeScannerSet("WZ Reserved");
                 s[4] = qzsim::MakeScannerSet("H");
                 for (int n = 5; n < 10; ++n) s.erase(n);
             });
         },
         0,
         {u"WZ_AutoDetect", u"RS-20 Compact", u"RS-30 Standard", u"H"},
         "RS-30 Standard*",
         1},
        {"set 0 empty", [&] { Sets([](auto& s) { s.erase(0); }); }, 1, {}, "ErrorAutoDetect", 0},
        {"user sets held",
         [&] {
             Sets([](auto& s) {
                 s[0x80] = qzsim::MakeScannerSet("Mine");
                 s[0x81] = qzsim::MakeScannerSet("Yours");
             });
         },
         1,
         {},
         "RS-30 Standard*",
         0},
        {"a read failing mid-list",
         [&] {
             qzsim::Fault f = MakeFault(qzsim::FaultKind::ErrorAnswer, 0x29);
             f.objectId = 6;
             AddFault(f);
         },
         1,
         WithUserSets(
             {u"WZ_AutoDetect", u"RS-20 Compact", u"RS-30 Standard", u"RS-30 Long", u"RS-45 Heavy", u"RS-45 Long"}),
         "RS-30 Standard*", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->ClearFaults();
        // The map is refilled because earlier cases erase or replace sets, which would otherwise
        // carry over.
        Sets([](auto& s) {
            s.clear();
            const auto& names = qzsim::DefaultScannerSetNames();
            for (size_t n = 0; n < names.size(); ++n) s[int(n)] = qzsim::MakeScannerSet(names[n]);
        });
        c.prepare();
        EXPECT_EQ(Online(), c.result);
        // An empty expected list means that this case does not compare the list.
        if (!c.list.empty()) {
            EXPECT_EQ(list, c.list);
        }
        EXPECT_EQ(AutoDetectText, c.autoDetect);
        EXPECT_EQ(prompts->shown.size(), c.boxes) << prompts->LastText();
    }
    // The last case's neighbour: user sets named by the device.
    model->ClearFaults();
    Sets([](auto& s) { s[0x80] = qzsim::MakeScannerSet("Mine"); });
    ASSERT_EQ(Online(), 1);
    EXPECT_EQ(list[list.size() - 2], u"USER_0_Mine");
    EXPECT_EQ(list.back(), u"USER_1_NotDef");
}

TEST_F(ScannerList, ReadAutoDetectNameLeavesTheListAlone)
{
    ASSERT_EQ(Online(), 1);
    const auto before = list;
    Sets([](auto& s) { s[0] = qzsim::MakeScannerSet("Other head"); });
    ReadAutoDetectName();
    EXPECT_EQ(AutoDetectText, "Other head*");
    // The name of the working set must survive, although the text just read from set 0 is a
    // different one.
    EXPECT_EQ(ScannerSet.Name(), "WZ_AutoDetect");
    EXPECT_EQ(ScannerTypeCount, 10);
    EXPECT_EQ(list, before);
}

TEST_F(ScannerList, ShippedListMatchesTheSimulatedDevice)
{
    SetAppFolder(QZ_STAGED_APP_DIR);
    ASSERT_EQ(Offline(), 1) << prompts->LastText();
    // A copy, because the online build below writes into the same list.
    const auto offline = list;
    ASSERT_EQ(ScannerTypeCount, 10);
    EXPECT_EQ(ScannerFlags[7], 1);
    for (int i = 0; i < 10; ++i)
        if (i != 7) {
            EXPECT_EQ(ScannerFlags[i], 0) << i;
        }
    ASSERT_EQ(Online(), 1);
    // Position 0 is left out, since online it is the fixed entry and not a name read from the
    // device.
    for (size_t n = 1; n < 10; ++n) EXPECT_EQ(list[n], offline[n]) << n;
    EXPECT_EQ(ScannerFlags[7], 1);
}

// Works without the fixture, so the type count is set and reset by hand.
TEST(ScannerCodes, PositionsAndCodesMapBothWays)
{
    ScannerTypeCount = 10;
    const struct {
        int32_t position;
        uint16_t code;
    } toCode[] = {{0, 0}, {9, 9}, {10, 128}, {11, 129}, {-1, 0xFFFF}};
    // Positions from the type count on become 128 + position - count: 11 gives 128 + 11 - 10 =
    // 129. No choice, -1, becomes 0xFFFF.
    for (const auto& c : toCode) EXPECT_EQ(ScannerIndexToCode(c.position), c.code) << c.position;
    const struct {
        uint16_t code;
        int32_t position;
    } toPosition[] = {{0, 0}, {9, 9}, {12, 12}, {128, 10}, {129, 11}, {0x85, 15}};
    // Codes are not checked against the list length: 12 stays 12, and 0x85 gives 133 - 128 + 10 =
    // 15, both past the last entry at 11.
    for (const auto& c : toPosition) EXPECT_EQ(ScannerCodeToIndex(c.code), c.position) << c.code;
    ScannerTypeCount = 0;
}
