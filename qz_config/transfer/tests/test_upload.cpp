// Reading the configuration from a simulated device.
#include <cstring>

#include "TransferFixture.h"
#include "config/FunctionRows.h"
#include "transfer/HeaderParams.h"
#include "link/HidTransport.h"

using qzsim::FaultKind;

namespace {

// Builds the requests expected after the identity reads, each as the command in hex and the object
// number in decimal. UploadTail(4) gives 23:28, 2A:31, 23:66, then 24:0 to 24:3, then one 23
// request per entry of HeaderParamIds in table order. The comparison with the log is exact, so an
// added, missing or reordered request fails the tests that use it.
std::vector<std::string> UploadTail(uint16_t functions, bool header = true)
{
    std::vector<std::string> log = {"23:28", "2A:31", "23:66"};
    for (uint16_t n = 0; n < functions; ++n) log.push_back("24:" + std::to_string(n));
    if (header)
        for (uint8_t id : HeaderParamIds) log.push_back("23:" + std::to_string(id));
    return log;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

class Upload : public TransferFixture {};

TEST_F(Upload, WholeConfigurationInWireOrder)
{
    for (uint16_t n : {0, 7, 300, 511}) StoreFunction(n, MakePackedFunction(n));
    const auto params = MakeHeaderParameters(1);
    for (auto [id, v] : params) SetParam(id, v);
    const auto identity = IdentityRequests();
    CurrentImage.Header.Reserved[5] = 4711;  // never transferred: stays
    CurrentImage.Functions[9].Used = 1;      // not on the device: becomes unused
    CurrentImage.Functions[9].Mode = 3;

    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1);
    EXPECT_EQ(GlobalErrorInfo.code, 0);
    EXPECT_TRUE(prompts->shown.empty()) << prompts->LastText();
    // The log has to match from the first entry to the last. All 512 functions are asked for,
    // although only four are stored.
    EXPECT_EQ(Log(), Concat(identity, UploadTail(512)));

    // Functions: unpacked where used, only the used flag cleared elsewhere.
    for (uint16_t n : {0, 7, 300, 511}) {
        ASSERT_EQ(CurrentImage.Functions[n].Used, 1) << n;
        uint8_t packed[52] = {};
        // Packing the unpacked record again and comparing it with the stored bytes checks all 52
        // bytes at once, without naming each field.
        PackFunctionRecord(CurrentImage.Functions[n], packed);
        EXPECT_EQ(0, std::memcmp(packed, MakePackedFunction(n).data(), 52)) << n;
        // Checked separately, because the comparison above sees only what the packed form carries.
        for (int32_t l : CurrentImage.Functions[n].Links) EXPECT_EQ(l, 0);
    }
    EXPECT_EQ(CurrentImage.Functions[9].Used, 0);
    EXPECT_EQ(CurrentImage.Functions[9].Mode, 3);
    // Header: every index stored by its form, the program's version word, the family's variant.
    for (int16_t i = 0; i < HEADER_PARAM_COUNT; ++i) {
        // A value split over two settings is complete only with both parts, so the low one is
        // checked from its high part's index, where i - 1 is its partner. This relies on the two
        // standing next to each other in the table.
        if (HeaderParamFormOf(i) == HeaderParamForm::LowByte) continue;  // checked with its high part
        const int32_t device = Param(HeaderParamIds[i]);
        if (HeaderParamFormOf(i) == HeaderParamForm::HighPart) {
            EXPECT_EQ(ComposeHeaderParam(i, CurrentImage.Header), device) << i;
            EXPECT_EQ(ComposeHeaderParam(int16_t(i - 1), CurrentImage.Header), Param(HeaderParamIds[i - 1])) << i;
        } else {
            EXPECT_EQ(ComposeHeaderParam(i, CurrentImage.Header), device) << i;
        }
    }
    EXPECT_EQ(CurrentImage.Header.Version, 0x3443u);
    EXPECT_EQ(CurrentImage.Header.Variant, 0);
    EXPECT_EQ(CurrentImage.Header.Reserved[5], 4711);
    EXPECT_EQ(FunctionCount, 512);
    // After a successful upload the saved image equals the working one byte for byte, so the fresh
    // data does not count as changed.
    EXPECT_EQ(std::memcmp(&SavedImage, &CurrentImage, sizeof CurrentImage), 0);
    EXPECT_EQ(FunctionRows.size(), 4u);
    EXPECT_EQ(DeviceIdentified, 1);
    EXPECT_STREQ(ProfinetStationName, "qz9-station");
    EXPECT_EQ(DeviceParamVersion, 0x32333443u);
    EXPECT_EQ(StatusRefreshRequest, 1);
    // Progress: caption, shown once with the flag set, 0 .. 99, hidden at the end.
    ASSERT_EQ(progress.captions.size(), 1u);
    EXPECT_EQ(progress.captions[0], u"Reading data from QZ");
    EXPECT_EQ(progress.shows, 1);
    EXPECT_EQ(progress.activeWhileShown, 1);
    EXPECT_EQ(progress.hides, 1);
    EXPECT_EQ(LongOperationActive, 0);
    // One position per function. 512 functions ending at 99 and four functions at 0, 20, 40, 60
    // both fit n * 100 / (count + 1), for example 511 * 100 / 513 = 99.
    ASSERT_EQ(progress.positions.size(), 512u);
    EXPECT_EQ(progress.positions.front(), 0);
    EXPECT_EQ(progress.positions.back(), 99);
}

TEST_F(Upload, SmallModelFourFunctionsAndItsCompletion)
{
    SwitchDevice(qzsim::MakeProfile("small"));
    // Function 0 not in use: it becomes the header's default function, whose teach angle,
    // tolerance and intensity go to functions 1 and 2.
    SetParam(36, 0);     // default flags: no cluster
    SetParam(40, 9000);  // default teach angle
    SetParam(5, 250);    // default tolerance
    SetParam(0, 5);      // default intensity code 5: index 2 on the small model
    // This function has values of its own, so the expectations below show that function 0's teach
    // angle, tolerance and intensity replace them.
    StoreFunction(1, MakePackedFunction(11));
    const auto identity = IdentityRequests();
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_EQ(Log(), Concat(identity, UploadTail(4)));
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 20, 40, 60}));
    EXPECT_EQ(FunctionCount, 4);
    EXPECT_EQ(CurrentImage.Header.Variant, 1);
    const FunctionRecord* f = CurrentImage.Functions;
    EXPECT_EQ(f[0].Used, 1);
    EXPECT_EQ(f[0].TeachAngle, 9000);
    EXPECT_EQ(f[0].Intensity, 2);
    EXPECT_EQ(f[1].TeachAngle, 9000);
    EXPECT_EQ(f[1].Tolerance, 250);
    EXPECT_EQ(f[1].Intensity, 2);
    EXPECT_EQ(f[2].Used, 0);
    // Function 2 gets function 0's teach angle with the opposite sign, while tolerance and
    // intensity are copied as they are. It receives them although it stays unused.
    EXPECT_EQ(f[2].TeachAngle, -9000);
    EXPECT_EQ(f[2].Tolerance, 250);
    EXPECT_EQ(f[2].Intensity, 2);
}

TEST_F(Upload, OlderDeviceTakesDefaultsForWhatItDoesNotHold)
{
    SwitchDevice(qzsim::MakeProfile("old"));  // no parameter 66: 36 settings, indexes 0..39
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_TRUE(prompts->shown.empty());
    // The device cannot supply its parameter version, so the default takes its place. The upload
    // goes on without a message.
    EXPECT_EQ(DeviceParamVersion, DefaultParamVersion);
    // Settings the device lacks get a neutral value, and that is not zero for all of them: the
    // outputs time gets 1.
    EXPECT_EQ(CurrentImage.Header.HomePosOffset, 0);  // index 40
    EXPECT_EQ(CurrentImage.Header.OutputsTime, 1);    // index 44
    EXPECT_EQ(CurrentImage.Header.RelaySwitch, 0);    // index 70
    EXPECT_EQ(VersionFlags & VF_CONTENT_DROPPED, 0);
}

TEST_F(Upload, ParameterVersionAndStationNameRules)
{
    // The lowest byte is the number of settings: 0x29 is 41, and the 0x2B expected below is 43.
    // The upper bytes stay as they are.
    profile.paramVersion = 0x32333429;  // 41 settings are taken as 43
    profile.stationName = std::string(58, 'n');
    SwitchDevice(profile);
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1);
    EXPECT_EQ(DeviceParamVersion, 0x3233342Bu);
    // A name longer than the buffer is cut so that the terminating zero still fits.
    EXPECT_EQ(std::string(ProfinetStationName).size(), std::min<size_t>(58, sizeof ProfinetStationName - 1));

    ClearLog();
    AddFault([] {
        qzsim::Fault f;
        f.kind = FaultKind::ErrorAnswer;
        f.command = 0x2A;
        f.objectId = 31;
        f.code = 6;
        return f;
    }());
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1);
    // A refused station name does not end the upload. Dashes take the name's place, so the name of
    // the earlier upload does not stay behind.
    EXPECT_STREQ(ProfinetStationName, "----------");
}

TEST_F(Upload, NewerDeviceDataMarks)
{
    // The lowest byte 0x50 is 80 settings and the byte above it, 0x38, is a record length of 56.
    profile.paramVersion = 0x32333850;  // 80 settings, 56-byte records
    SwitchDevice(profile);
    // The four bytes beyond the 52 known ones are zero, so the mark expected below comes from the
    // number of settings alone.
    StoreFunction(2, MakePackedFunction(2), {0, 0, 0, 0});
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1);
    // More settings than the program's: data it cannot take over completely.
    EXPECT_TRUE(VersionFlags & VF_CONTENT_DROPPED);
    EXPECT_EQ(SaveToFileBarred, 1);

    // Extra record bytes that are all zero are no newer data; any other byte is.
    profile.paramVersion = 0x32333843;
    SwitchDevice(profile);
    StoreFunction(2, MakePackedFunction(2), {0, 0, 0, 0});
    // Both are put back by hand, so that what is checked next comes from the following upload and
    // not from the one before.
    VersionFlags = 0;
    SaveToFileBarred = 0;
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1);
    EXPECT_EQ(VersionFlags & VF_CONTENT_DROPPED, 0);
    EXPECT_EQ(SaveToFileBarred, 0);
    StoreFunction(2, MakePackedFunction(2), {0, 0, 7, 0});
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1);
    EXPECT_TRUE(VersionFlags & VF_CONTENT_DROPPED);
    EXPECT_EQ(SaveToFileBarred, 1);
    // The mark does not keep the function out: its known 52 bytes are still taken over.
    EXPECT_EQ(CurrentImage.Functions[2].Used, 1);
}

TEST_F(Upload, AnswerLengthsAreTakenOnlyAsFarAsTheAnswerReaches)
{
    StoreFunction(0, MakePackedFunction(0));
    StoreFunction(1, MakePackedFunction(1));
    // A length of 30 leaves 26 record bytes after the four that precede the record, hence the 26
    // compared below. The other answer claims 255, more than a message can hold.
    config->functionFaults().push_back({0, qzsim::FunctionAnswerFault::ShortAnswer, 30, 0});
    config->functionFaults().push_back({1, qzsim::FunctionAnswerFault::LongAnswer, 255, 0});
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    // The short answer's missing bytes read as zero, never as an earlier answer's bytes.
    uint8_t packed[52] = {};
    PackFunctionRecord(CurrentImage.Functions[0], packed);
    EXPECT_EQ(0, std::memcmp(packed, MakePackedFunction(0).data(), 26));
    EXPECT_EQ(CurrentImage.Functions[0].Counter, 0);
    EXPECT_EQ(CurrentImage.Functions[0].BackModeKO, 0);
    // A length byte beyond the message: only the five bytes the message holds are examined.
    EXPECT_EQ(VersionFlags & VF_CONTENT_DROPPED, 0);
    PackFunctionRecord(CurrentImage.Functions[1], packed);
    // The wrong length byte does no harm to the record itself, which arrived whole.
    EXPECT_EQ(0, std::memcmp(packed, MakePackedFunction(1).data(), 52));
}

TEST_F(Upload, HeaderParametersTheDeviceDoesNotProvide)
{
    // Codes 6 and 7, whoever sets them, mean "not provided": the setting's neutral value.
    SetParam(4, 55);     // index 1
    SetParam(68, 9);     // index 44, the outputs time
    SetParam(22, 0x34);  // index 28, low byte of the vertical distance
    qzsim::Fault foreign;
    // A foreign answer makes the host set code 7 itself. For a header setting that counts as "not
    // provided", whereas the same fault on a function read ends the upload, as the fault cases
    // further down show.
    foreign.kind = FaultKind::Foreign;
    foreign.command = 0x23;
    foreign.objectId = 4;
    AddFault(foreign);
    qzsim::Fault refused;
    refused.kind = FaultKind::ErrorAnswer;
    refused.command = 0x23;
    refused.objectId = 68;
    refused.code = 6;
    AddFault(refused);
    qzsim::Fault high = refused;
    high.objectId = 23;  // index 29, the high part
    high.code = 7;
    AddFault(high);
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(CurrentImage.Header.RotDir, 0);
    EXPECT_EQ(CurrentImage.Header.OutputsTime, 1);
    // The refused high part counts as 0, so the low byte 0x34 that was read before it stands
    // alone.
    EXPECT_EQ(CurrentImage.Header.VertDistance, 0x34);
}

TEST_F(Upload, PendingStatusAnswerIsTakenFirst)
{
    // The main loop's status request is on its way.
    int error = 0;
    DeviceMessage status = MakeRequest(0x21, 0);
    // Sent past the upload code, so that a real answer is waiting. If the upload did not fetch it
    // first, it would meet this answer while expecting one to its own request.
    ASSERT_TRUE(HidSend(status.bytes, 63, &error));
    LinkState.StatusAnswerPending = 1;
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
}

// Faults: each ends in its error, shown once, with nothing taken over.
TEST_F(Upload, FaultsEndInTheirErrorWithNothingTakenOver)
{
    // One fault: arrange sets it up on the fresh device, and code and section are the error the
    // upload must leave behind. The section tells whether the host, the link or the device
    // reported it.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t code;
        int16_t section;
    };
    // The code matters only for the kinds that send an error answer. The other cases leave it at 1
    // and expect an error found on the host's side or on the link.
    auto fault = [this](FaultKind kind, uint8_t command, std::optional<uint16_t> id, uint8_t code = 1) {
        qzsim::Fault f;
        f.kind = kind;
        f.command = command;
        f.objectId = id;
        f.code = code;
        f.section = 3;
        AddFault(f);
    };
    const Case cases[] = {
        {"no answer to a function read",
         [&] {
             fault(FaultKind::NoAnswer, 0x24, 5);
             step = 50;
         },
         11, ERR_COMM},
        {"error answer to a function read", [&] { fault(FaultKind::ErrorAnswer, 0x24, 6, 17); }, 17, ERR_QZR},
        {"function answer for another number",
         [&] {
             // The answer is well formed but carries another function's number. The host has to
             // notice this by comparing the number with the one it asked for.
             config->functionFaults().push_back({3, qzsim::FunctionAnswerFault::OtherNumber});
         },
         7, ERR_HOST},
        {"foreign answer to a function read", [&] { fault(FaultKind::Foreign, 0x24, 4); }, 7, ERR_HOST},
        {"header read refused with code 9", [&] { fault(FaultKind::ErrorAnswer, 0x23, 2, 9); }, 9, ERR_QZR},
        {"device family 0x30", [&] { SwitchDevice(qzsim::MakeProfile("noupload")); }, 55, ERR_HOST},
        {"status answer never comes",
         [&] {
             // No request was sent, so this answer can never arrive, unlike in
             // PendingStatusAnswerIsTakenFirst, where one is really on its way.
             LinkState.StatusAnswerPending = 1;
             step = 50;
         },
         4, ERR_HOST},
        {"device unplugged during the function reads", [&] { fault(FaultKind::Unplug, 0x24, 100); }, 10, ERR_COMM},
        {"identity not readable",
         [&] {
             fault(FaultKind::NoAnswer, 0x2A, 2);
             step = 50;
         },
         11, ERR_COMM},
        {"special mode on the device",
         [&] {
             // In this case and the next the transfer itself works. The function is refused for
             // the value of a single byte after its answer has arrived.
             auto p = MakePackedFunction(8);
             p[13] = 130;
             StoreFunction(8, p);
         },
         29, ERR_HOST},
        {"return mode out of range",
         [&] {
             auto p = MakePackedFunction(8);
             p[14] = 7;
             StoreFunction(8, p);
         },
         21, ERR_HOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchDevice(qzsim::MakeProfile("standard"));
        step = 0;
        LinkState.StatusAnswerPending = 0;
        ResetTransferState();
        prompts->Clear();
        progress = RecordingProgress{};
        StoreFunction(0, MakePackedFunction(0));
        // Function 100 is in use in both images but not on the device. That makes it visible
        // afterwards which image the failed upload touched.
        CurrentImage.Functions[100].Used = 1;
        SavedImage.Functions[100].Used = 1;
        SavedImage.Functions[100].Mode = 2;
        // Gives the list one row before the upload. A list rebuilt by the failed upload would no
        // longer match the size expected below.
        RebuildFunctionRows();
        const ConfigImage savedBefore = SavedImage;
        // Has to come after the resets above, because a case may change step, the pending flag or
        // the device itself.
        c.arrange();
        EXPECT_EQ(UploadConfiguration(&GlobalErrorInfo), 0);
        EXPECT_EQ(GlobalErrorInfo.code, c.code);
        EXPECT_EQ(GlobalErrorInfo.section, c.section);
        EXPECT_EQ(prompts->shown.size(), 1u);
        // The window is shown once and hidden once in every case, even where the upload fails
        // before the first function is read.
        EXPECT_EQ(progress.shows, 1);
        EXPECT_EQ(progress.hides, 1);
        EXPECT_EQ(LongOperationActive, 0);
        // Cleared after a failure as well, including the case where the answer never came.
        // Otherwise the next transfer would wait for it again.
        EXPECT_EQ(LinkState.StatusAnswerPending, 0);
        EXPECT_EQ(std::memcmp(&SavedImage, &savedBefore, sizeof SavedImage), 0);
        EXPECT_EQ(FunctionRows.size(), 1u);  // the rows of the configuration before
        // The working image does change on a failure: its used flags are already cleared, even
        // when the identity read fails. What survives is the saved image and the row list.
        EXPECT_EQ(CurrentImage.Functions[100].Used, 0);
    }
}

TEST_F(Upload, SmallModelClusterKeepsItsMembers)
{
    SwitchDevice(qzsim::MakeProfile("small"));
    auto base = MakePackedFunction(1);
    // This bit in function 0's record switches off the completion seen in
    // SmallModelFourFunctionsAndItsCompletion.
    base[17] = 0x02;  // function 0 is a cluster member
    // The angle is stored low byte first, so 0x10 followed by 0 is 16.
    base[24] = 0x10;  // teach angle 16
    base[25] = 0;
    StoreFunction(0, base);
    auto right = MakePackedFunction(2);
    right[24] = 0x20;
    right[25] = 0;
    StoreFunction(1, right);
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    // Function 1 keeps its own 0x20 instead of taking over function 0's 16, and the unused
    // function 2 gets 0 and not -16.
    EXPECT_EQ(CurrentImage.Functions[1].TeachAngle, 0x20);
    EXPECT_EQ(CurrentImage.Functions[2].Used, 0);
    EXPECT_EQ(CurrentImage.Functions[2].TeachAngle, 0);
}

TEST_F(Upload, MoreSettingsThanTheProgramAfterFactoryDefaults)
{
    // 0x50 is 80 settings, more than the program has, while 0x34 is the usual record length of 52.
    // Only the number of settings is newer.
    profile.paramVersion = 0x32333450;  // 80 settings
    SwitchDevice(profile);
    // While this countdown runs, surplus settings are marked as newer data and not as dropped
    // content, and saving to a file stays allowed.
    MainFlags.FactoryResetCountdown = 2;
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_TRUE(VersionFlags & VF_DATA_NEWER);
    EXPECT_EQ(VersionFlags & VF_CONTENT_DROPPED, 0);
    EXPECT_EQ(SaveToFileBarred, 0);
}
