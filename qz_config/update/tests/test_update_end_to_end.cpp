// The firmware update against the simulated device with the real loader: every run of the run
// table with its effect, the three-stage update from the application and from the boot loader,
// and a failure per stage. The loader's input is closed (no window); the program folder is a
// temporary copy of the demo folder's loader, scripts, hooks and images.
#include <filesystem>
#include <fstream>

#include "DemoProgram.h"
#include "FirmwareDevice.h"
#include "LinkFixture.h"
#include "MemoryMap.h"
#include "RuntimeFolder.h"
#include "TextFixture.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/Conversions.h"
#include "update/FirmwareUpdate.h"
#include "update/LoaderRuns.h"
#include "update/LogicContainer.h"

namespace fs = std::filesystem;
namespace fw = qzsim::fwmap;

namespace {

class UpdateEndToEnd : public LinkFixture {
protected:
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile("demo"); }
    virtual qzsim::FirmwareDeviceOptions DeviceOptions() { return {}; }
    void StartDevice() override
    {
        LinkFixture::StartDevice();
        device = qzsim::FirmwareDevice::Install(*model, DeviceOptions());
    }
    void SetUp() override
    {
        // The simulated device and the loader take real time: the link's time-outs read the
        // real clock here.
        LinkFixture::SetUp();
        SetTickSource(nullptr);
        const std::string staged =
            CopyDemoProgram(folder.Path(), {"QZ9_FirmLoad", "QZ9_FSW", "QZ9_Logic", "QZ9_Clones", "tps_fsw"});
        ASSERT_FALSE(staged.empty());
        SetAppFolder(folder.Path());
        TextFolder = staged + "/TEXTE_UNI/ENGLISH/";
        previous = qzplatform::SetProcessLauncher(&launcher);
    }
    void TearDown() override
    {
        qzplatform::SetProcessLauncher(previous);
        MainFlags = TMainFlags{};
        LinkFixture::TearDown();
        SetAppFolder("/nonexistent/");
    }
    // What the device reports now.
    bool Identify()
    {
        ErrorInfo info;
        return ReadDeviceIdentity(&info) == 1;
    }
    std::string File(const std::string& relative) { return ReadBytes(folder.Path() + relative); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const auto& s : prompts.shown) t.push_back(Utf16ToUtf8(s.text));
        return t;
    }

    std::shared_ptr<qzsim::FirmwareDevice> device;
    TempFolder folder;
    ScriptedPrompts prompts;
    RecordingLauncher launcher;
    qzplatform::ProcessLauncher* previous = nullptr;
};

TEST_F(UpdateEndToEnd, EveryRunOfTheRunTable)
{
    // Boot loader version (the device goes from its application into its boot loader).
    DeviceVersionRecord version;
    ASSERT_TRUE(ReadBootVersionFile(version));
    EXPECT_EQ(File("QZ9_FirmLoad/FldVersion.bin"), "1.05.00");
    EXPECT_EQ(version.minor, 5);

    // Boot loader from a file: IntHook, boot image, JmpHook, PrgFld; the device comes back.
    ASSERT_TRUE(DownloadBootLoader("F618_106.bin", false));
    ASSERT_TRUE(WaitForDeviceReturn());
    EXPECT_EQ(DeviceLoaderVersion.minor, 6);

    // Application firmware.
    ASSERT_TRUE(RunLoader(FirmwareHexRunCommand(folder.Path() + "QZ9_FSW/F619_118.HEX"), true, 17));
    ASSERT_TRUE(WaitForDeviceReturn());
    EXPECT_EQ(DeviceFirmwareVersion.minor, 18);
    EXPECT_EQ(DeviceFirmwareVersion.build, 0);

    // Logic section and ispProg.
    uint32_t offset = 0, length = 0;
    int major = 0, minor = 0;
    ASSERT_EQ(ReadLogicContainer(folder.Path() + "QZ9_Logic/Logic_0160.bin", offset, length, major, minor), 0);
    ASSERT_TRUE(DownloadLogic(folder.Path() + "QZ9_Logic/Logic_0160.bin", offset, length));
    ASSERT_TRUE(WaitForDeviceReturn());
    EXPECT_EQ(DeviceHwRevision[0], 1);
    EXPECT_EQ(DeviceHwRevision[1], 6);

    // Flash configuration for a new clone: all of it, and the device leaves its boot loader.
    ASSERT_TRUE(ReadFlashConfig("V:0"));
    std::string config = File("QZ9_Clones/FlashConfig.bin");
    ASSERT_EQ(config.size(), 0x8000u);
    EXPECT_EQ(config.substr(8, 4), std::string("\x87\xD6\x12\x00", 4));  // 1234567
    EXPECT_EQ(config.substr(8200, 4), config.substr(8, 4));
    ASSERT_TRUE(WaitForDeviceReturn());

    // Flash configuration before programming: its first 16 bytes, the device stays in its boot
    // loader for the download of the prepared configuration, which it then leaves.
    ASSERT_TRUE(ReadFlashConfig("V:1 W:10"));
    EXPECT_EQ(File("QZ9_Clones/FlashConfig.bin"), config.substr(0, 16));
    EXPECT_TRUE(model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode(); }));
    config.replace(8, 4, std::string("\x01\x02\x03\x04", 4));
    WriteBytes(folder.Path() + "QZ9_Clones/FlashConfig1.bin", config);
    ASSERT_TRUE(RunLoader(FlashConfigDownloadRunCommand(), false));
    ASSERT_TRUE(WaitForDeviceReturn());
    const auto flash = model->Locked(
        [&](qzsim::DeviceModel&) { return device->bootLoader().flash.Read(fw::kFlashConfig, fw::kFlashConfigSize); });
    EXPECT_EQ(std::string(flash.begin(), flash.end()), config);

    // From a clone file: its boot image at 0x18100, its firmware's HEX text from 0x20100.
    std::string clone(0x20100, '\0');
    const auto boot = fw::MakeBootImage({1, 7, 0});
    clone.replace(0x18100, boot.size(), std::string(boot.begin(), boot.end()));
    clone += fw::MakeIntelHex(fw::kFirmwareRecord, fw::MakeFirmwareRecord({1, 19, 2, 5}, 5300619));
    const std::string clonePath = folder.Path() + "QZ9_Clones/device.clns";
    WriteBytes(clonePath, clone);
    ASSERT_TRUE(DownloadBootLoader(clonePath, true));
    ASSERT_TRUE(WaitForDeviceReturn());
    EXPECT_EQ(DeviceLoaderVersion.minor, 7);
    ASSERT_TRUE(RunLoader(CloneFirmwareRunCommand(clonePath), false));
    ASSERT_TRUE(WaitForDeviceReturn());
    EXPECT_EQ(DeviceFirmwareVersion.minor, 19);
    EXPECT_EQ(DeviceFirmwareVersion.build, 5);
    EXPECT_TRUE(prompts.shown.empty()) << Texts().front();
}

TEST_F(UpdateEndToEnd, AllStagesFromTheApplication)
{
    prompts.Answer(MsgResult::Ok);   // the start warning
    prompts.Answer(MsgResult::Yes);  // newer firmware: load it?
    prompts.AnswerFile(folder.Path() + "QZ9_FSW/F619_118.HEX");
    prompts.Answer(MsgResult::Yes);  // this file?
    FSWUpdate1Click();
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[1].find("1.17.06 build 123; the newest file holds 1.18.00 build 0"), std::string::npos) << texts[1];
    EXPECT_EQ(prompts.shown.back().text, DiskText(452, false));
    EXPECT_EQ(prompts.shown.back().kind, MsgKind::Information);
    EXPECT_EQ(launcher.runs,
              (std::vector<std::string>{"dl_hexr IntHook", "dl_bmr F618_106.bin", "dl_hexr JmpHook", "dl_hexr PrgFld",
                                        "dl_hex F619_118.HEX", "dl_bmr Logic_0160.bin", "dl_hexr ispProg"}));
    ASSERT_TRUE(Identify());
    EXPECT_EQ(DeviceLoaderVersion.minor, 6);
    EXPECT_EQ(DeviceFirmwareVersion.minor, 18);
    EXPECT_EQ(DeviceHwRevision[1], 6);
}

TEST_F(UpdateEndToEnd, NothingNewerAsksOnlyForTheFirmware)
{
    // A second update finds boot loader and logic up to date and the firmware declined.
    fs::remove(folder.Path() + "QZ9_FirmLoad/F618_106.bin");
    fs::remove(folder.Path() + "QZ9_Logic/Logic_0160.bin");
    WriteBytes(folder.Path() + "QZ9_Logic/Logic_0150.bin", [] {
        std::string c = {'D', char(0xBB)};
        for (int i = 0; i < 7; ++i) c += std::string("\x00\x32\x00\x01\x00\x00", 6);  // 1.50, no data
        uint8_t sum = 0;
        for (char ch : c) sum = uint8_t(sum + uint8_t(ch));
        c += char(uint8_t(0 - sum));
        return c;
    }());
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::No);
    FSWUpdate1Click();
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(prompts.shown.back().text, DiskText(452, false));
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

TEST_F(UpdateEndToEnd, UnansweredStatusRequestMeansNothingHappens)
{
    // The main loop's status request is still open and no answer comes within its time.
    LinkState.StatusAnswerPending = 1;
    SetTickSource([this] { return now.fetch_add(1000); });
    FSWUpdate1Click();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

class UpdateOfAnOldBootLoader : public UpdateEndToEnd {
protected:
    qzsim::DeviceProfile Profile() override
    {
        auto p = qzsim::MakeProfile("demo");
        p.loader = {1, 1, 0, 0, 5, 6, 2008};
        return p;
    }
};

TEST_F(UpdateOfAnOldBootLoader, IsRefusedOnThisSystem)
{
    prompts.Answer(MsgResult::Ok);
    FSWUpdate1Click();
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, StatText(72) + StatText(73));
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

class UpdateFromTheBootLoader : public UpdateEndToEnd {
protected:
    qzsim::FirmwareDeviceOptions DeviceOptions() override
    {
        qzsim::FirmwareDeviceOptions o;
        o.firmware = false;
        return o;
    }
};

TEST_F(UpdateFromTheBootLoader, RescueInTheRunOrder)
{
    MainFlags.BootState = 1;        // as the main loop has seen the empty status answers
    prompts.Answer(MsgResult::Ok);  // the start warning
    prompts.Answer(MsgResult::Ok);  // the device runs only its boot loader: choose a file
    prompts.AnswerFile(folder.Path() + "QZ9_FSW/F619_117.06.123.HEX");
    prompts.Answer(MsgResult::Yes);  // this file?
    FSWUpdate1Click();
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
    EXPECT_EQ(prompts.shown.back().text, DiskText(452, false)) << Texts().back();
    EXPECT_EQ(launcher.runs,
              (std::vector<std::string>{"rd_bin FldVersion.bin", "dl_hexr IntHook", "dl_bmr F618_106.bin",
                                        "dl_hexr JmpHook", "dl_hexr PrgFld", "dl_hex F619_117.06.123.HEX",
                                        "dl_bmr Logic_0160.bin", "dl_hexr ispProg"}));
    EXPECT_FALSE(model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode(); }));
    ASSERT_TRUE(Identify());
    EXPECT_EQ(DeviceFirmwareVersion.build, 123);
    EXPECT_EQ(DeviceLoaderVersion.minor, 6);
}

TEST_F(UpdateFromTheBootLoader, NoFileChosenLeavesItThere)
{
    MainFlags.BootState = 1;
    fs::remove(folder.Path() + "QZ9_FirmLoad/F618_106.bin");
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::Ok);
    FSWUpdate1Click();
    EXPECT_EQ(prompts.shown.back().text, StatText(69));
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
    EXPECT_EQ(launcher.runs, (std::vector<std::string>{"rd_bin FldVersion.bin"}));
}

TEST_F(UpdateEndToEnd, BootLoaderStageFails)
{
    // A damaged boot image: PrgFld refuses it, the run fails and is not tried again.
    std::string image = File("QZ9_FirmLoad/F618_106.bin");
    image[0x100] ^= 0x5A;
    WriteBytes(folder.Path() + "QZ9_FirmLoad/F618_106.bin", image);
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::No);  // try again?
    FSWUpdate1Click();
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[1].find("ended with error 1"), std::string::npos) << texts[1];
    EXPECT_EQ(prompts.shown.back().text, DiskText(441, false));
    EXPECT_EQ(launcher.runs.size(), 4u);
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

TEST_F(UpdateEndToEnd, FirmwareStageFails)
{
    fs::remove(folder.Path() + "QZ9_FirmLoad/F618_106.bin");
    // A HEX file with a broken record: the loader refuses it before sending anything.
    std::string hex = File("QZ9_FSW/F619_118.HEX");
    hex[hex.find(":10") + 12] = hex[hex.find(":10") + 12] == '0' ? '1' : '0';
    WriteBytes(folder.Path() + "QZ9_FSW/F619_119.HEX", hex);
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::Yes);
    prompts.AnswerFile(folder.Path() + "QZ9_FSW/F619_119.HEX");
    prompts.Answer(MsgResult::Yes);
    prompts.Answer(MsgResult::No);  // try again?
    FSWUpdate1Click();
    EXPECT_EQ(prompts.shown.back().text, DiskText(440, false)) << Texts().back();
    EXPECT_EQ(launcher.runs, (std::vector<std::string>{"dl_hex F619_119.HEX"}));
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
    ASSERT_TRUE(Identify());
    EXPECT_EQ(DeviceFirmwareVersion.minor, 17);
}

TEST_F(UpdateEndToEnd, LogicStageFails)
{
    fs::remove(folder.Path() + "QZ9_FirmLoad/F618_106.bin");
    std::string logic = File("QZ9_Logic/Logic_0160.bin");
    logic[40] ^= 1;
    WriteBytes(folder.Path() + "QZ9_Logic/Logic_0160.bin", logic);
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::No);  // no firmware
    FSWUpdate1Click();
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(prompts.shown[2].text, SectionText(45, u"ERR_HOST", 80));
    EXPECT_EQ(prompts.shown[3].text, DiskText(439, false));
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

// The logic container changed, cut or replaced after its check, as the loader starts on its
// section: the device gets the section as it was checked, and the update succeeds with it. The
// loader is given a private copy, gone when the update ends.
enum class ContainerChange { Replaced, ChangedInPlace, Cut };
struct ContainerRow {
    const char* name;
    ContainerChange change;
};
void PrintTo(const ContainerRow& row, std::ostream* os) { *os << row.name; }

class LogicContainerChangedWhileSent : public UpdateEndToEnd, public ::testing::WithParamInterface<ContainerRow> {};

// The demo folder's container with every section's logic at 1.7 in place of 1.6; the sections
// keep their lengths and places.
std::string ContainerOfLogic17()
{
    static constexpr uint8_t types[] = {0x10, 0x20, 0x21, 0x22, 0x23, 0x24, 0x41};
    std::string c = {'D', char(0xBB)};
    for (size_t i = 0; i < 7; ++i) {
        const auto data = fw::MakeLogicData(types[i], 1, 7, 256 + 32 * i);
        const size_t n = data.size();
        c += std::string{char(n >> 8), char(70), char(n & 0xFF), char(1), char(0), char(0)};
        c.append(data.begin(), data.end());
    }
    uint8_t sum = 0;
    for (char ch : c) sum = uint8_t(sum + uint8_t(ch));
    c[c.size() - (256 + 32 * 6) - 2] = char(uint8_t(0 - sum));
    return c;
}

TEST_P(LogicContainerChangedWhileSent, TheDeviceGetsTheSectionAsChecked)
{
    const ContainerRow row = GetParam();
    fs::remove(folder.Path() + "QZ9_FirmLoad/F618_106.bin");
    const std::string path = folder.Path() + "QZ9_Logic/Logic_0160.bin";
    const std::string other = ContainerOfLogic17();
    ASSERT_EQ(other.size(), File("QZ9_Logic/Logic_0160.bin").size());
    const RuntimeFolder runtime;

    std::string given;  // the container the loader was given
    bool privately = false;
    launcher.starting = [&](const std::string& run, const std::vector<std::string>& args) {
        if (run != "dl_bmr Logic_0160.bin") return;
        given = LoaderDataPath(args);
        privately = runtime.HoldsPrivately(given);
        switch (row.change) {
        case ContainerChange::Replaced:
            WriteBytes(path + ".new", other);
            fs::rename(path + ".new", path);
            break;
        case ContainerChange::ChangedInPlace: WriteBytes(path, other); break;
        case ContainerChange::Cut: fs::resize_file(path, 2 + 6 + 10); break;
        }
    };
    prompts.Answer(MsgResult::Ok);  // the start warning
    prompts.Answer(MsgResult::No);  // no firmware
    FSWUpdate1Click();
    launcher.starting = nullptr;

    EXPECT_EQ(launcher.runs, (std::vector<std::string>{"dl_bmr Logic_0160.bin", "dl_hexr ispProg"}));
    EXPECT_EQ(prompts.shown.back().text, DiskText(452, false)) << Texts().back();
    EXPECT_EQ(prompts.shown.size(), 3u) << "no box between the firmware question and the end: " << Texts()[2];
    // The section that reached the device is the checked container's: logic 1.6.
    const qzsim::DeviceReadBack back = model->Locked([&](qzsim::DeviceModel& m) { return device->ReadBack(m); });
    EXPECT_EQ(back.logicMajor, 1);
    EXPECT_EQ(back.logicMinorTenths, 6);
    ASSERT_TRUE(Identify());
    EXPECT_EQ(DeviceHwRevision[0], 1);
    EXPECT_EQ(DeviceHwRevision[1], 6);
    // The loader was given a private copy, and the copy is gone.
    EXPECT_TRUE(privately) << given;
    EXPECT_EQ(fs::path(given).filename(), "Logic_0160.bin");
    EXPECT_TRUE(runtime.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, LogicContainerChangedWhileSent,
                         ::testing::Values(ContainerRow{"Replaced", ContainerChange::Replaced},
                                           ContainerRow{"ChangedInPlace", ContainerChange::ChangedInPlace},
                                           ContainerRow{"Cut", ContainerChange::Cut}),
                         [](const ::testing::TestParamInfo<ContainerRow>& info) {
                             return std::string(info.param.name);
                         });

// The copy is gone also when the logic stage fails: the container refused, or its run failed.
TEST_F(UpdateEndToEnd, AFailedLogicStageLeavesNoCopy)
{
    fs::remove(folder.Path() + "QZ9_FirmLoad/F618_106.bin");
    const RuntimeFolder runtime;
    const std::string path = folder.Path() + "QZ9_Logic/Logic_0160.bin";
    const std::string logic = File("QZ9_Logic/Logic_0160.bin");
    std::string damaged = logic;
    damaged[40] ^= 1;
    WriteBytes(path, damaged);
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::No);  // no firmware
    FSWUpdate1Click();
    EXPECT_EQ(prompts.shown.back().text, DiskText(439, false)) << Texts().back();
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_TRUE(runtime.Entries().empty());

    WriteBytes(path, logic);
    std::string given;
    launcher.starting = [&](const std::string& run, const std::vector<std::string>& args) {
        // The section's data cut off the copy the loader is given: the run fails.
        if (run == "dl_bmr Logic_0160.bin") given = LoaderDataPath(args);
        if (!given.empty() && runtime.HoldsPrivately(given)) fs::resize_file(given, 2);
    };
    prompts.Clear();
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::No);
    FSWUpdate1Click();
    launcher.starting = nullptr;
    EXPECT_EQ(prompts.shown.back().text, DiskText(439, false)) << Texts().back();
    EXPECT_TRUE(runtime.Below(given)) << given;
    EXPECT_TRUE(runtime.Entries().empty());
}

}  // namespace
