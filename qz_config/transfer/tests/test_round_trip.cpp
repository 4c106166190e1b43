// A configuration survives device -> file -> device bit for bit; the setup geometry read.
#include <cstring>
#include <filesystem>

#include "TransferFixture.h"
#include "config/ConfigFile.h"
#include "transfer/HeaderParams.h"

using qzsim::FaultKind;

namespace {

// Snapshot of what a device holds, taken so that two devices can be compared. An empty optional
// and a filled one compare unequal, so comparing the entries also checks which functions are in
// use.
struct DeviceContent {
    std::vector<std::optional<std::array<uint8_t, 52>>> functions;
    std::map<uint16_t, int32_t> parameters;
};

}  // namespace

class RoundTrip : public TransferFixture {
protected:
    // Reads the simulator's own objects instead of sending requests, so a mistake in the transfer
    // code cannot show up on both sides of a comparison and cancel itself out.
    DeviceContent Content()
    {
        DeviceContent c;
        model->Locked([&](qzsim::DeviceModel& m) {
            for (uint16_t n = 0; n < config->functions().size(); ++n) c.functions.push_back(config->Packed(n));
            c.parameters = m.parameters();
            return 0;
        });
        return c;
    }
};

TEST_F(RoundTrip, DeviceToFileToSecondDevice)
{
    namespace fs = std::filesystem;
    // Device A: every third function used, every setting set.
    for (uint16_t n = 0; n < 512; n += 3) StoreFunction(n, MakePackedFunction(n));
    for (auto [id, v] : MakeHeaderParameters(42)) SetParam(id, v);
    const DeviceContent a = Content();

    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();

    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("qz_round_trip_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The same SaveConfiguration call serves both targets in this test: SourceKind sends it to the
    // file here and to the device further down.
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.FilePath = (dir / "DEVICE_A.CDX").string();
    ASSERT_EQ(SaveConfiguration(0, 0, &GlobalErrorInfo), 1);
    const ConfigImage uploaded = CurrentImage;

    // Emptied after the copy was taken, so that a match with it can only come from what the load
    // put back.
    CurrentImage = ConfigImage{};
    ASSERT_EQ(LoadConfigFile(0, &GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_EQ(std::memcmp(&CurrentImage, &uploaded, sizeof CurrentImage), 0);

    // Device B: factory-new; everything written.
    SwitchDevice(qzsim::MakeProfile("standard"));
    // Taken before the save, because the second device's own read-only values are needed as the
    // expectation afterwards.
    const DeviceContent fresh = Content();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    prompts->Clear();
    ASSERT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 1) << prompts->LastText();
    const DeviceContent b = Content();

    // This one has to stop the test, since the loop below uses the first list's size to index the
    // second.
    ASSERT_EQ(a.functions.size(), b.functions.size());
    for (size_t n = 0; n < a.functions.size(); ++n) EXPECT_EQ(a.functions[n], b.functions[n]) << "function " << n;
    for (int16_t i = 0; i < HEADER_PARAM_COUNT; ++i) {
        const uint16_t id = HeaderParamIds[i];
        // The read-only settings stay the second device's own.
        const int32_t want = HeaderParamReadOnly(i) ? fresh.parameters.at(id) : a.parameters.at(id);
        EXPECT_EQ(b.parameters.at(id), want) << "index " << i << " id " << id;
    }
    fs::remove_all(dir);
}

class SetupGeometry : public TransferFixture {};

TEST_F(SetupGeometry, ReadBackFromTheDevice)
{
    // With 0 as second argument no request goes out. The result is 0 here and also after a failed
    // read, so only the error code tells the two apart.
    CurrentImage.Header.VertDistance = 0;
    EXPECT_EQ(ReadSetupGeometry(&GlobalErrorInfo, 0), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 0);
    EXPECT_TRUE(Log().empty());

    SetParam(22, 0x1234);  // a low part above 255 is stored whole before the high part is ORed in
    SetParam(23, 0x56);
    SetParam(24, 0xFF);  // reference angle -1
    SetParam(25, 0xFFFFFF);
    SetParam(26, 0x10);
    SetParam(27, 0x2);
    // 0x56 shifted up by 8 is 0x5600, and ORed with 0x1234 it gives 0x5634, because the bits of
    // 0x12 are already contained in 0x56.
    EXPECT_EQ(ReadSetupGeometry(&GlobalErrorInfo, 1), 0x5634);
    EXPECT_EQ(Log(), (std::vector<std::string>{"23:22", "23:23", "23:24", "23:25", "23:26", "23:27"}));
    // The low part 0xFF and the high part 0xFFFFFF shifted up by 8 fill all 32 bits, which reads
    // as -1.
    EXPECT_EQ(CurrentImage.Header.RefAngle90, -1);
    EXPECT_EQ(CurrentImage.Header.RefToolLength, 0x210);
    EXPECT_TRUE(prompts->shown.empty());
}

// Values are stored as they arrive and are not rolled back. The distance is complete (0x10 and 0x1
// give 0x110), the angle has only its low part, and the tool length, whose turn never came, keeps
// 999.
TEST_F(SetupGeometry, FailureInTheMiddle)
{
    SetParam(22, 0x10);
    SetParam(23, 0x1);
    SetParam(24, 0x20);
    CurrentImage.Header.RefToolLength = 999;
    qzsim::Fault f;
    f.kind = FaultKind::ErrorAnswer;
    f.command = 0x23;
    f.objectId = 25;  // index 31
    f.code = 6;       // no fallback here
    AddFault(f);
    EXPECT_EQ(ReadSetupGeometry(&GlobalErrorInfo, 1), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 6);
    EXPECT_EQ(CurrentImage.Header.VertDistance, 0x110);
    EXPECT_EQ(CurrentImage.Header.RefAngle90, 0x20);
    EXPECT_EQ(CurrentImage.Header.RefToolLength, 999);
    EXPECT_EQ(prompts->shown.size(), 1u);

    // A status answer that never comes.
    prompts->Clear();
    // Only the flag is set and no status request was sent, so the wait has nothing to receive and
    // ends in the host's error 4.
    LinkState.StatusAnswerPending = 1;
    step = 50;
    EXPECT_EQ(ReadSetupGeometry(&GlobalErrorInfo, 1), 0);
    EXPECT_EQ(GlobalErrorInfo.code, 4);
    EXPECT_EQ(GlobalErrorInfo.section, ERR_HOST);
    EXPECT_EQ(prompts->shown.size(), 1u);
}
