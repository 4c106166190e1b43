// Saving the configuration into a simulated device, and into a file.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TransferFixture.h"
#include "config/ConfigFile.h"
#include "link/HidTransport.h"
#include "texts/Conversions.h"
#include "transfer/HeaderParams.h"

using qzsim::FaultKind;

namespace {

// Takes the first list by value, so the caller's list stays as it was and the copy is returned.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lists the expected parameter writes in index order. count is a number of indexes, not of writes:
// HeaderWrites(40) covers indexes 0 to 39 and leaves out the read-only ones among them.
std::vector<std::string> HeaderWrites(int16_t count)
{
    std::vector<std::string> log;
    for (int16_t i = 0; i < count; ++i)
        if (!HeaderParamReadOnly(i)) log.push_back("03:" + std::to_string(HeaderParamIds[i]));
    return log;
}

// A configuration of the standard family with a few functions and changed settings.
void MakeConfiguration()
{
    SetImageDefaults();
    CurrentImage.Header.Version = 0x3443;
    // Covers the first four functions, which decide the cluster flag, one in the middle and the
    // last possible number.
    for (int n : {0, 1, 2, 3, 40, 511}) {
        FunctionRecord& f = CurrentImage.Functions[n];
        InitFunctionRecord(CurrentImage.Header, f);
        f.Used = 1;
        std::snprintf(f.ToolName, sizeof f.ToolName, "Tool %d", n);
        f.ObjectAngle = 1000 * n + 5;
        // Keeps the index within 0 to 7: function 40 gets 0 and function 511 gets 7.
        f.Intensity = n % 8;
    }
    CurrentImage.Header.ToleranceOffset = -100;
    CurrentImage.Header.RefAngle90 = -1;
    CurrentImage.Header.VertDistance = 123456;
    CurrentImage.Header.DefaultIntensity = 3;
}

}  // namespace

// Starts each test with a standard device on an open link and a known image in memory. Tests that
// need another family call SwitchDevice, which leaves that image in place.
class Download : public TransferFixture {
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        // ResetTransferState does not touch the family flags, so the standard family is set here.
        // The image is built last because the base set-up empties it.
        FamilyFlag10 = 0;
        MakeConfiguration();
    }
    // Device functions as the 52-byte records that the image packs to.
    void ExpectDeviceHoldsImage(uint16_t count)
    {
        for (uint16_t n = 0; n < count; ++n) {
            const auto stored = model->Locked([&](qzsim::DeviceModel&) { return config->Packed(n); });
            // A function must exist in the device exactly when its used flag is set, so a
            // forgotten deletion fails as well as a missing write.
            ASSERT_EQ(stored.has_value(), CurrentImage.Functions[n].Used != 0) << n;
            if (!stored) continue;
            uint8_t packed[52] = {};
            PackFunctionRecord(CurrentImage.Functions[n], packed);
            EXPECT_EQ(0, std::memcmp(stored->data(), packed, 52)) << n;
        }
        for (int16_t i = 0; i < HEADER_PARAM_COUNT; ++i) {
            if (HeaderParamReadOnly(i)) continue;
            // Compares the value as it goes over the wire, since a header parameter need not equal
            // a header field: some settings are split over two ids.
            EXPECT_EQ(Param(HeaderParamIds[i]), ComposeHeaderParam(i, CurrentImage.Header)) << "index " << i;
        }
    }
};

TEST_F(Download, FullDownloadInWireOrder)
{
    SetParam(92, 4242);  // a read-only setting: the device keeps it
    CurrentImage.Header.DeviceParam92 = 1;
    // Has to come before the save, because it empties the request log.
    const auto identity = IdentityRequests();
    ASSERT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 1) << prompts->LastText();
    // The family is read first, before anything is changed; command 02 then stops the device and
    // 21 asks for its status until scanning has ended.
    std::vector<std::string> expected = {"23:28", "23:66", "02:7", "21"};
    expected = Concat(expected, identity);
    // With the first argument set to 1 every number is sent: 04 writes a used function, 44 deletes
    // an unused one.
    for (int n = 0; n < 512; ++n)
        expected.push_back((CurrentImage.Functions[n].Used ? "04:" : "44:") + std::to_string(n));
    expected = Concat(expected, HeaderWrites(71));
    // Parameter 17, the cluster flag, comes after all header parameters, so it is not sent when
    // one of them fails.
    expected.push_back("03:17");
    EXPECT_EQ(Log(), expected);
    ExpectDeviceHoldsImage(512);
    EXPECT_EQ(Param(92), 4242);
    EXPECT_EQ(Param(17), 0);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Information);
    EXPECT_EQ(prompts->LastText(), "The configuration was saved in the device.");
    EXPECT_EQ(progress.captions, std::vector<std::u16string>{u"Saving data to QZ"});
    EXPECT_EQ(progress.positions.front(), 1);
    EXPECT_EQ(progress.positions.back(), 99);
    EXPECT_EQ(progress.activeWhileShown, 1);
    EXPECT_EQ(progress.hides, 1);
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_EQ(DeviceIdentified, 1);
    EXPECT_EQ(StatusRefreshRequest, 1);
}

// With equal images and the first argument 0 no function is sent. The header parameters and the
// cluster flag are written all the same.
TEST_F(Download, NothingChangedWritesTheHeaderOnly)
{
    SavedImage = CurrentImage;
    const auto identity = IdentityRequests();
    ASSERT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 1);
    auto expected = Concat({"23:28", "23:66", "02:7", "21"}, identity);
    expected = Concat(expected, HeaderWrites(71));
    expected.push_back("03:17");
    EXPECT_EQ(Log(), expected);
}

// The comparison with SavedImage picks the functions to send, in ascending number, with a deletion
// at its place in the order. All of functions 0 to 3 are members here, so parameter 17 becomes 1.
TEST_F(Download, OnlyChangedFunctionsAndTheClusterFlag)
{
    SavedImage = CurrentImage;
    CurrentImage.Functions[40].Mode = 3;                                                 // changed
    CurrentImage.Functions[511].Used = 0;                                                // deleted
    for (int n = 0; n < 4; ++n) CurrentImage.Functions[n].Flags |= FLAG_CLUSTER_MEMBER;  // and changed
    const auto identity = IdentityRequests();
    ASSERT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 1) << prompts->LastText();
    auto expected = Concat({"23:28", "23:66", "02:7", "21"}, identity);
    expected = Concat(expected, {"04:0", "04:1", "04:2", "04:3", "04:40", "44:511"});
    expected = Concat(expected, HeaderWrites(71));
    expected.push_back("03:17");
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(Param(17), 1);
}

TEST_F(Download, HeaderOnlyStillCountsTheCluster)
{
    for (int n = 0; n < 3; ++n) CurrentImage.Functions[n].Flags |= FLAG_CLUSTER_MEMBER;
    // The device starts with the flag set, so the 0 expected below proves that it was written and
    // not merely left alone.
    SetParam(17, 1);
    // The second argument 1 leaves out the functions, yet the flag is still worked out from the
    // image. Three members are one too few.
    ASSERT_EQ(SaveConfiguration(1, 1, &GlobalErrorInfo), 1);
    for (const std::string& r : Log()) EXPECT_NE(r.substr(0, 3), "04:");
    EXPECT_EQ(Param(17), 0);  // three members only
}

TEST_F(Download, FunctionCountFollowsTheFamilyTheDownloadReads)
{
    SwitchDevice(qzsim::MakeProfile("small"));
    // A count of 512 would send function numbers that the small model does not have, so the
    // download has to replace it after reading the family.
    FunctionCount = 512;  // as left by an upload from a standard device
    CurrentImage.Header.Variant = 1;
    CurrentImage.Header.DefaultIntensity = 1;
    ASSERT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 1) << prompts->LastText();
    int writes = 0;
    for (const std::string& r : Log())
        if (r.substr(0, 3) == "04:" || r.substr(0, 3) == "44:") ++writes;
    EXPECT_EQ(writes, 4);
    // After the initial 1 come the steps n * 100 / (4 + 1) for n from 0 to 3: 0, 20, 40 and 60.
    EXPECT_EQ(progress.positions, (std::vector<int>{1, 0, 20, 40, 60}));
    EXPECT_EQ(Param(0), 3);  // default intensity index 1 is code 3 on the small model
}

TEST_F(Download, VariantOfAnotherFamilyIsRefused)
{
    SwitchDevice(qzsim::MakeProfile("fewmodes"));
    CurrentImage.Header.Variant = 1;
    // The flags are given values that do not fit the connected device, so the checks below show
    // that a refused download puts back what it found.
    FamilyFlag10 = 1;
    FamilyFlag40 = 0;
    EXPECT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 13);
    EXPECT_EQ(GlobalErrorInfo.section, ERR_HOST);
    EXPECT_EQ(FamilyFlag10, 1);
    EXPECT_EQ(FamilyFlag40, 0);
    // The family request is the sole message: the refusal comes before the device is stopped or
    // anything is written.
    EXPECT_EQ(Log(), std::vector<std::string>{"23:28"});
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_TRUE(VersionFlags & VF_DOWNLOAD_REFUSED);
}

TEST_F(Download, ScanningThatDoesNotEnd)
{
    // Marks the device as scanning, so the download has to repeat its status request until the bit
    // goes away. With three polls set, four requests are seen in all.
    model->status().stateBits |= 0x02;
    config->scanEndsAfterPolls() = 3;
    ASSERT_EQ(SaveConfiguration(1, 1, &GlobalErrorInfo), 1) << prompts->LastText();
    auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "21"), 4);

    model->status().stateBits |= 0x02;
    // With -1 the scan does not end. The step of 997 makes the clock leap at each reading, so the
    // time limit is reached quickly and code 14 results before any function write.
    config->scanEndsAfterPolls() = -1;
    step = 997;
    ClearLog();
    EXPECT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 14);
    EXPECT_EQ(GlobalErrorInfo.section, ERR_HOST);
    for (const std::string& r : Log()) EXPECT_NE(r.substr(0, 3), "04:");
}

TEST_F(Download, RefusedHeaderValues)
{
    // A refusal is reported only for a value that differs from SavedImage, so the two images have
    // to be equal at the start.
    SavedImage = CurrentImage;
    config->refusedWrites().insert(HeaderParamIds[5]);
    config->refusedWrites().insert(17);
    // The refused value equals the saved one: no trace, the success box.
    ASSERT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 1);
    EXPECT_EQ(prompts->shown.back().kind, MsgKind::Information);

    // Two changed refused values: the later one is reported once, as a warning; no success
    // box and no reset question.
    config->refusedWrites().insert(HeaderParamIds[8]);
    CurrentImage.Header.Out2Polarity = 1;   // index 5
    CurrentImage.Header.OutPulseTime = 77;  // index 8
    // A pending reset request is set to show that a download with a refused value drops it: the
    // state returns to 0 and no reset message is queued.
    SaveResetState = 2;
    prompts->Clear();
    ClearLog();
    ASSERT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 1);
    EXPECT_EQ(SaveResetState, 0);
    EXPECT_EQ(MessageQueue.Count, 0);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(ErrorParamIndex, 8);
    // No cluster flag after a kept refusal; every header parameter was still written.
    auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "03:17"), 0);
    // Id 104 belongs to index 70, the last one, so its single write shows that the loop went on
    // after the refusals at 5 and 8.
    EXPECT_EQ(std::count(log.begin(), log.end(), "03:104"), 1);
}

TEST_F(Download, DeviceWithoutParameterVersion)
{
    SwitchDevice(qzsim::MakeProfile("old"));
    // A default mode the old device cannot take: nothing is written.
    CurrentImage.Header.DefaultMode = 5;
    EXPECT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 30);
    EXPECT_EQ(GlobalErrorInfo.section, ERR_QZR);
    // The refusal must come before the header writes, so that the device does not end up with part
    // of the new settings.
    for (const std::string& r : Log()) EXPECT_NE(r.substr(0, 2), "03");

    // Settings beyond its 36: the warning, and Ignore writes indexes 0..39.
    CurrentImage.Header.DefaultMode = 1;
    CurrentImage.Header.HomePosOffset = 500;  // index 40
    prompts->Clear();
    prompts->Answer(MsgResult::Ignore);
    ClearLog();
    ASSERT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 1) << prompts->LastText();
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts->shown[0].buttons, MsgButtons::IgnoreCancel);
    auto log = Log();
    // Id 11 belongs to the first header parameter. Slicing the log from there leaves out the
    // requests before it and compares the rest, so an extra write at the end would fail too.
    const auto headerStart = std::find(log.begin(), log.end(), "03:11");
    ASSERT_NE(headerStart, log.end());
    EXPECT_EQ(std::vector<std::string>(headerStart, log.end()), HeaderWrites(40));  // old firmware: no parameter 17
    EXPECT_TRUE(VersionFlags & VF_DOWNLOAD_REFUSED);

    // Cancel: nothing after the identification, the reset request stays.
    SaveResetState = 2;
    prompts->Clear();
    prompts->Answer(MsgResult::Cancel);
    ClearLog();
    // Sends its own requests and empties the log again, so the log read further down holds the
    // cancelled save alone.
    const auto identity = IdentityRequests();
    EXPECT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 24);
    EXPECT_EQ(prompts->shown.size(), 1u);
    // Cancelling keeps the request at 2, unlike a failed transfer, which sets it to 0.
    EXPECT_EQ(SaveResetState, 2);
    EXPECT_EQ(Log(), Concat({"23:28", "23:66", "02:7", "21"}, identity));
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_FALSE(progress.visible);
}

TEST_F(Download, OlderRecordFormatWarnsNamingTheFunction)
{
    // The second lowest byte of the version is the record size: 0x30 is 48, where the program's
    // own 0x34 is 52. The lowest byte, 0x43, still gives 67 settings, so the header cannot cause
    // the warning.
    profile.paramVersion = 0x32333043;  // 48-byte records
    SwitchDevice(profile);
    // Makes 7 the lowest function in use; 40 and 511 remain, so the test also shows that the first
    // one is named.
    for (int n = 0; n < 7; ++n) CurrentImage.Functions[n].Used = 0;
    CurrentImage.Functions[7].Used = 1;
    prompts->Answer(MsgResult::Cancel);
    EXPECT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 24);
    EXPECT_EQ(ErrorEntryNumber, 7);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(prompts->LastText().find("007"), std::string::npos) << prompts->LastText();
}

TEST_F(Download, ResetAfterTheDownloadWhenAsked)
{
    SaveResetState = 2;
    // The answers are used up in the order of the questions, so the success box has to come before
    // the reset question.
    prompts->Answer(MsgResult::Ok);   // the success box
    prompts->Answer(MsgResult::Yes);  // reset now
    ASSERT_EQ(SaveConfiguration(0, 1, &GlobalErrorInfo), 1);
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[1].kind, MsgKind::Question);
    EXPECT_EQ(SaveResetState, 1);
    // The reset is left in the message queue and not sent by the save itself, so the test reads it
    // there.
    ASSERT_EQ(MessageQueue.Count, 1);
    const DeviceMessage& reset = MessageQueue.Slots[0];
    EXPECT_EQ(reset[1], 0xBB);
    EXPECT_EQ(reset[2], 0x02);
    EXPECT_EQ(reset[3], 0x37);
    EXPECT_EQ(reset[4], 9);
    EXPECT_EQ(reset[5], 3);
    for (size_t i = 6; i < 63; ++i) EXPECT_EQ(reset[i], 0) << i;
    ASSERT_EQ(waitTexts.size(), 1u);
    EXPECT_EQ(waitTexts[0], u"Please wait until the device is ready again ...");

    SaveResetState = 2;
    prompts->Clear();
    prompts->Answer(MsgResult::Ok);
    prompts->Answer(MsgResult::No);
    ASSERT_EQ(SaveConfiguration(0, 1, &GlobalErrorInfo), 1);
    // Answering No clears the request, whereas Yes leaves it at 1.
    EXPECT_EQ(SaveResetState, 0);
}

// Runs one fault per round and checks the error, the entry or parameter it is tied to and the
// clean-up that follows. Function faults set the entry number, parameter faults set the header
// index: id 14 is index 8, id 104 is index 70.
TEST_F(Download, FaultsEndInTheirErrorAndAreShownOnce)
{
    struct Case {
        const char* what;
        uint8_t command;
        std::optional<uint16_t> id;
        FaultKind kind;
        uint8_t code;
        int32_t wantCode;
        int16_t wantSection;
        int32_t paramIndex, entry;
    };
    const Case cases[] = {
        {"no answer to the stop", 0x02, std::nullopt, FaultKind::NoAnswer, 0, 11, ERR_COMM, -1, -1},
        {"error answer to the stop", 0x02, std::nullopt, FaultKind::ErrorAnswer, 40, 40, ERR_QZR, -1, -1},
        {"no answer to a function write", 0x04, 40, FaultKind::NoAnswer, 0, 11, ERR_COMM, -1, 40},
        {"error answer to a function write", 0x04, 3, FaultKind::ErrorAnswer, 31, 31, ERR_QZR, -1, 3},
        {"error answer to a deletion", 0x44, 9, FaultKind::ErrorAnswer, 31, 31, ERR_QZR, -1, 9},
        {"foreign answer to a parameter write", 0x03, 14, FaultKind::Foreign, 0, 7, ERR_HOST, 8, -1},
        {"parameter write refused with another code", 0x03, 104, FaultKind::ErrorAnswer, 33, 33, ERR_QZR, 70, -1},
        {"device unplugged during the function writes", 0x44, 200, FaultKind::Unplug, 0, 10, ERR_COMM, -1, 200},
        {"family not readable", 0x23, 28, FaultKind::ErrorAnswer, 6, 6, ERR_QZR, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device per round also drops the faults of the previous one, and is needed after
        // the unplugged case. Shared values are not reset by it, hence the assignments below.
        SwitchDevice(qzsim::MakeProfile("standard"));
        // The clock has to move for a missing answer to time out. In the other cases it stands
        // still, so a timeout cannot hide the error that is expected.
        step = c.kind == FaultKind::NoAnswer ? 50 : 0;
        prompts->Clear();
        progress = RecordingProgress{};
        // Cleared so that the refused flag checked below must have been set in this round.
        VersionFlags = 0;
        SaveResetState = 2;
        qzsim::Fault f;
        f.kind = c.kind;
        f.command = c.command;
        f.objectId = c.id;
        f.code = c.code;
        f.section = 3;
        AddFault(f);
        EXPECT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 0);
        EXPECT_EQ(GlobalErrorInfo.code, c.wantCode);
        EXPECT_EQ(GlobalErrorInfo.section, c.wantSection);
        EXPECT_EQ(ErrorParamIndex, c.paramIndex);
        EXPECT_EQ(ErrorEntryNumber, c.entry);
        // One box per failure: neither a second message from a lower level nor the success box may
        // appear.
        EXPECT_EQ(prompts->shown.size(), 1u);
        if (!prompts->shown.empty()) {
            EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
        }
        EXPECT_TRUE(VersionFlags & VF_DOWNLOAD_REFUSED);
        EXPECT_EQ(SaveResetState, 0);
        EXPECT_EQ(LongOperationActive, 0);
        EXPECT_FALSE(progress.visible);
        auto log = Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "03:17"), 0);
    }
}

// On a device without a parameter version, code 7 on a parameter write is turned into 30 while the
// section stays, so the text is looked up under 30 in either section.
TEST_F(Download, CodeSevenOfAnOldDeviceBecomesThirty)
{
    // Code 7 keeps its text section: an answer to another command (ERR_HOST) or an answer
    // that cannot be fetched (ERR_COMM). Either message has a text of its own.
    const struct {
        FaultKind kind;
        int16_t section;
    } cases[] = {{FaultKind::Foreign, ERR_HOST}, {FaultKind::LengthByte64, ERR_COMM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        SwitchDevice(qzsim::MakeProfile("old"));
        prompts->Clear();
        qzsim::Fault f;
        f.kind = c.kind;
        f.command = 0x03;
        f.objectId = 12;
        AddFault(f);
        EXPECT_EQ(SaveConfiguration(1, 1, &GlobalErrorInfo), 0);
        EXPECT_EQ(GlobalErrorInfo.code, 30);
        EXPECT_EQ(GlobalErrorInfo.section, c.section);
        ASSERT_EQ(prompts->shown.size(), 1u);
        const std::u16string& text = prompts->shown[0].text;
        EXPECT_FALSE(text.empty());
        // A failed lookup would show one of these two placeholders, so both have to be absent from
        // the text.
        EXPECT_EQ(text.find(u"Text not found"), std::u16string::npos) << Utf16ToUtf8(text);
        EXPECT_EQ(text.find(u"TXT$NOT$FOUND"), std::u16string::npos) << Utf16ToUtf8(text);
    }
}

TEST_F(Download, IntoAFile)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("qz_transfer_save_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.FilePath = (dir / "MACHINE.CDX").string();
    // These are the values that have another form in the file, so the checks after the save show
    // that the conversion did not reach the image in memory.
    CurrentImage.Header.InFunc1 = 1;
    CurrentImage.Header.InFunc3 = 3;
    CurrentImage.Header.MacId = 63;
    ClearLog();
    ASSERT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 1);
    EXPECT_EQ(prompts->LastText(), "File save successfull!");
    // Saving to a file must not send the device a single request, although the link is open.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(fs::file_size(CurrentDataPath.FilePath), 94760u);
    EXPECT_EQ(CurrentImage.Header.InFunc1, 1);
    EXPECT_EQ(CurrentImage.Header.MacId, 63);

    // A folder that does not exist: reported naming the file, never counted as saved.
    CurrentDataPath.FilePath = (dir / "missing" / "X.CDX").string();
    prompts->Clear();
    EXPECT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 120);
    EXPECT_EQ(GlobalErrorInfo.section, ERR_HOST);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
    EXPECT_NE(prompts->LastText().find(CurrentDataPath.FilePath), std::string::npos);
    fs::remove_all(dir);
}

// The lowest byte of the version is the number of settings the device knows: 0x24 is 36 and 0x3C
// is 60. The test pins down how many header indexes each count leads to, with the program's own 67
// as the upper limit.
TEST_F(Download, HeaderCountForEachParameterVersion)
{
    struct Case {
        uint32_t version;
        int16_t indexes;  // header indexes written: 0 .. indexes - 1 (without 65..69)
        bool macInUse;
    };
    const Case cases[] = {
        {0x32333424, 40, false},  // 36 settings
        {0x32333429, 47, false},  // 41 settings count as 43
        {0x32333431, 53, true},   // 49 settings, the MAC id (index 53) set: tolerated
        {0x3233343C, 64, false},  // 60 settings
        {0x32333443, 71, false},  // the program's 67
        {0x32333450, 71, false},  // more than the program's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        profile.paramVersion = c.version;
        SwitchDevice(profile);
        MakeConfiguration();
        // Nothing in use beyond the oldest devices' settings, but for the MAC id.
        for (size_t off = 148; off <= 268; off += 4) SetHeaderSetting(CurrentImage.Header, off, 0);
        // The outputs time counts 1 as unused, so the 0 from the loop above would not do here.
        CurrentImage.Header.OutputsTime = 1;
        CurrentImage.Header.MacId = c.macInUse ? 5 : 0;
        prompts->Clear();
        ASSERT_EQ(SaveConfiguration(0, 1, &GlobalErrorInfo), 1) << prompts->LastText();
        EXPECT_EQ(prompts->shown.size(), 1u);  // the success box only
        auto log = Log();
        auto first = std::find(log.begin(), log.end(), "03:11");
        ASSERT_NE(first, log.end());
        auto expected = HeaderWrites(c.indexes);
        expected.push_back("03:17");
        EXPECT_EQ(std::vector<std::string>(first, log.end()), expected);
    }
}

// The stop message carries the default function as a packed record, so the device has valid
// settings to go with it. The test checks single bytes of that record.
TEST_F(Download, StopCarriesTheDefaultFunction)
{
    CurrentImage.Header.DefaultMode = 2;
    CurrentImage.Header.DefaultAngle = 27000;
    CurrentImage.Header.DefaultIntensity = 7;
    ASSERT_EQ(SaveConfiguration(0, 1, &GlobalErrorInfo), 1);
    // Copies the first stop message out while the model is locked; without one an empty message is
    // returned and the checks below fail.
    const auto stop = model->Locked([](qzsim::DeviceModel& m) {
        for (const auto& msg : m.receivedMessages())
            if (msg.command() == 0x02) return msg;
        return qzsim::SimMessage{};
    });
    // 55 counts the bytes from 4 to 58: three leading bytes and the 52 of the packed record.
    EXPECT_EQ(stop.bytes[3], 55);
    EXPECT_EQ(stop.bytes[4], 7);
    EXPECT_EQ(stop.bytes[5], 0xFF);
    EXPECT_EQ(stop.bytes[6], 0xFF);
    // The record starts at byte 7, so a field's place in it is 7 less: mode at 13, teach angle at
    // 24 and intensity at 28.
    EXPECT_EQ(stop.bytes[20], 2);     // mode
    EXPECT_EQ(stop.bytes[31], 0x78);  // teach angle 27000 = 0x6978
    EXPECT_EQ(stop.bytes[32], 0x69);
    EXPECT_EQ(stop.bytes[35], 1);  // intensity index 7 is code 1
    EXPECT_EQ(stop.bytes[19], 0);  // the reserved byte, zero
    for (int i = 59; i < 63; ++i) EXPECT_EQ(stop.bytes[i], 0);
}
