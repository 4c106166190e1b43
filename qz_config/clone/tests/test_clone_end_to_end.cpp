// Creating a clone of a simulated device and programming a second one from it, with the real
// loader: the file byte for byte, the device read back equal to its source, the loader runs in
// their order, each refusal with nothing written, and the failures of the creation with the
// files they leave behind.
#include <cstring>
#include <functional>

#include "CloneFixture.h"
#include "FakeProcess.h"
#include "MemoryMap.h"
#include "RuntimeFolder.h"
#include "link/DeviceIdentity.h"
#include "link/MessageQueue.h"
#include "texts/Conversions.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"

namespace fs = std::filesystem;
namespace fw = qzsim::fwmap;
using namespace clonefile;

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string ErrHost(int code) { return Utf16ToUtf8(BuildErrorMessage(ErrorInfo{code, KIND_ERROR, ERR_HOST, 0, 0, 0})); }

// Sets the byte sum of a changed clone file back to 0, and its length field to its length.
std::string Reseal(std::string f)
{
    const uint32_t n = uint32_t(f.size());
    for (int i = 0; i < 4; ++i) f[kLengthOffset + i] = char(n >> (8 * i));
    f[kChecksumOffset] = 0;
    uint8_t sum = 0;
    for (char c : f) sum = uint8_t(sum + uint8_t(c));
    f[kChecksumOffset] = char(uint8_t(0 - sum));
    return f;
}

// Replaces a header line (by its tag) in a clone file and reseals it.
std::string WithLine(std::string f, const std::string& tag, const std::string& line)
{
    std::string text = f.substr(0, f.find('\0'));
    const size_t at = text.find(tag + ":");
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, line);
    text.resize(kMarkerOffset, '\0');
    f.replace(0, kMarkerOffset, text);
    return Reseal(f);
}

class CloneEndToEnd : public CloneFixture {};

TEST_F(CloneEndToEnd, CreationWritesTheDeviceByteForByte)
{
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns")) << Texts().back();
    const std::string clone = File("QZ9_Clones/bench.clns");
    const qzsim::DeviceReadBack a = ReadBack();

    const std::string text = "VF:F619_117.06.123.HEX\nFI:Bench A\nVH:1.32.01 16.08.2017\nVB:1.05.00\nVA:00000024\n"
                             "VL:1.5\nDA:5300619\n";
    ASSERT_EQ(clone.size(), 0x20100u + File("QZ9_FSW/F619_117.06.123.HEX").size());
    EXPECT_EQ(clone.substr(0, text.size()), text);
    EXPECT_EQ(clone.substr(text.size(), kMarkerOffset - text.size()), std::string(kMarkerOffset - text.size(), '\0'));
    EXPECT_EQ(clone.substr(kMarkerOffset, 4), "CLNS");
    uint32_t length = 0;
    std::memcpy(&length, clone.data() + kLengthOffset, 4);
    EXPECT_EQ(length, clone.size());
    uint8_t sum = 0;
    for (char c : clone) sum = uint8_t(sum + uint8_t(c));
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(clone.substr(kMemoryOffset, kMemorySize), Bytes(a.memoryArea3));
    EXPECT_EQ(clone.substr(kFlashConfigOffset, kFlashConfigSize), Bytes(a.flashConfig));
    EXPECT_EQ(clone.substr(kBootImageOffset, kBootImageSize), File("QZ9_FirmLoad/F618_105.bin"));
    EXPECT_EQ(clone.substr(kFirmwareOffset), File("QZ9_FSW/F619_117.06.123.HEX"));
    EXPECT_EQ(launcher.runs, std::vector<std::string>{"FlashConfig FlashConfig.bin"});
    EXPECT_EQ(Utf16ToUtf8(questions.at(0)),
              "Write the clone data of the connected device into the new file bench.clns?");
    EXPECT_EQ(presets.at(0), u"");
    EXPECT_FALSE(fs::exists(Path("QZ9_Clones/BupCloneFile.bin")));

    // Replacing it offers its comment again and keeps the former file as the backup.
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns", u"Bench B"));
    EXPECT_EQ(presets.at(1), u"Bench A");
    EXPECT_EQ(Utf16ToUtf8(questions.at(1)),
              "The file bench.clns exists. Replace it with the clone data of the connected device?");
    EXPECT_EQ(File("QZ9_Clones/BupCloneFile.bin"), clone);
    EXPECT_EQ(File("QZ9_Clones/bench.clns").substr(23, 11), "FI:Bench B\n");
}

TEST_F(CloneEndToEnd, ASecondDeviceProgrammedFromTheCloneReadsBackEqual)
{
    LoadDemoFirmware();
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns"));
    const std::string clonePath = Path("QZ9_Clones/bench.clns");

    // Another device of the same kind: other boot loader, firmware, memory and device value.
    qzsim::DeviceProfile other = qzsim::MakeProfile("demo");
    other.memorySeed = 9;
    other.firmware = {1, 18, 0, 0, 1, 2, 2021};
    other.loader = {1, 6, 0, 0, 1, 2, 2021};
    qzsim::FirmwareDeviceOptions options;
    options.serial = 0x55667788;
    SwitchToSecondDevice(other, options);
    ASSERT_NE(Bytes(ReadBack().memoryArea3), Bytes(ReadBackFirst().memoryArea3));
    launcher.runs.clear();
    prompts.Clear();

    prompts.Answer(MsgResult::Ok);  // program from a clone file?
    prompts.Answer(MsgResult::Ok);  // the warning
    prompts.AnswerFile(clonePath, {Path("QZ9_FSW/F619_118.HEX"), clonePath});
    M_ProgramCloneClick();
    ASSERT_EQ(Texts().back(), Utf16ToUtf8(StatText(39)));

    EXPECT_EQ(launcher.runs, (std::vector<std::string>{"dl_hexr IntHook", "dl_bmr bench.clns", "dl_hexr JmpHook",
                                                       "dl_hexr PrgFld", "dl_hex bench.clns",
                                                       "FlashConfig FlashConfig.bin", "dl_config FlashConfig1.bin"}));
    const qzsim::DeviceReadBack a = ReadBackFirst(), b = ReadBack();
    EXPECT_EQ(Bytes(b.memoryArea3), Bytes(a.memoryArea3));
    EXPECT_EQ(Bytes(b.bootLoader), Bytes(a.bootLoader));
    EXPECT_EQ(Bytes(b.firmware), Bytes(a.firmware));
    EXPECT_EQ(b.firmwareVersion.minor, 17);
    EXPECT_EQ(b.firmwareVersion.build, 123);
    EXPECT_EQ(b.loaderVersion.minor, 5);
    // The flash configuration is the first's, but for the device's own value at its two places.
    std::string expected = Bytes(a.flashConfig);
    for (size_t at : {size_t(8), size_t(8200)}) expected.replace(at, 4, std::string("\x88\x77\x66\x55", 4));
    EXPECT_EQ(Bytes(b.flashConfig), expected);

    // The preview showed the file browsed last; the check appended the header once more.
    EXPECT_EQ(memo.front(), "VF:F619_117.06.123.HEX");
    EXPECT_EQ(memo.size(), 14u);
    // The closing reset is queued and waited for with the polling released.
    EXPECT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][MCMD_OFS_NUMBER], SYSCMD_RESET);
    EXPECT_EQ(SaveResetState, 1);
    EXPECT_EQ(waitWindows, std::vector<std::u16string>{StatText(29)});
    EXPECT_EQ(MainFlags.PollingSuspended, 0);

    // Equal versions: no boot loader and no firmware run, only the memory and the configuration.
    launcher.runs.clear();
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::Ok);
    prompts.AnswerFile(clonePath);
    ASSERT_TRUE(WaitForDeviceReturn());
    M_ProgramCloneClick();
    EXPECT_EQ(launcher.runs, (std::vector<std::string>{"FlashConfig FlashConfig.bin", "dl_config FlashConfig1.bin"}));
    EXPECT_EQ(Texts().back(), Utf16ToUtf8(StatText(39)));
}

TEST_F(CloneEndToEnd, EachRefusalWritesNothingToTheDevice)
{
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns"));
    const std::string good = File("QZ9_Clones/bench.clns");
    WriteBytes(Path("QZ9_Clones/wrong.txt"), good);
    WriteBytes(Path("QZ9_Clones/damaged.clns"), good.substr(0, good.size() - 1));
    WriteBytes(Path("QZ9_Clones/short.clns"), Reseal(good.substr(0, kFirmwareOffset)));
    WriteBytes(Path("QZ9_Clones/small.clns"), WithLine(good, "VA", "VA:00000012"));
    WriteBytes(Path("QZ9_Clones/article.clns"), WithLine(good, "DA", "DA:5300620"));
    WriteBytes(Path("QZ9_Clones/long.clns"), WithLine(good, "DA", "DA:53006191234567890123"));
    ASSERT_TRUE(WaitForDeviceReturn());
    // Memory area 3 changed after the clone was made: a refused clone leaves it so.
    model->Locked([](qzsim::DeviceModel& m) { m.memoryArea(3).assign(kMemorySize, 0x5A); });
    launcher.runs.clear();

    const std::pair<const char*, int> cases[] = {
        {"QZ9_Clones/wrong.txt", 190},    {"QZ9_Clones/", 190},           {"QZ9_Clones/missing.clns", 32},
        {"QZ9_Clones/damaged.clns", 190}, {"QZ9_Clones/short.clns", 190}, {"QZ9_Clones/small.clns", 36},
        {"QZ9_Clones/article.clns", 53},  {"QZ9_Clones/long.clns", 53},
    };
    for (auto [file, code] : cases) {
        prompts.Clear();
        prompts.Answer(MsgResult::Ok);
        prompts.Answer(MsgResult::Ok);
        prompts.AnswerFile(Path(file));
        M_ProgramCloneClick();
        EXPECT_EQ(Texts().back(), ErrHost(code)) << file;
        EXPECT_EQ(MainFlags.PollingSuspended, 0) << file;
    }
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(ReadBack().memoryArea3, std::vector<uint8_t>(kMemorySize, 0x5A));

    // Cancel on the question and a cancelled file dialog end silently.
    prompts.Clear();
    prompts.Answer(MsgResult::Cancel);
    M_ProgramCloneClick();
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::Ok);
    prompts.AnswerFile("");
    M_ProgramCloneClick();
    EXPECT_EQ(Texts(), (std::vector<std::string>{Utf16ToUtf8(StatText(36)), Utf16ToUtf8(StatText(36)),
                                                 Utf16ToUtf8(StatText(67))}));
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

TEST_F(CloneEndToEnd, AMemoryWriteRefusedStopsTheProgramming)
{
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns"));
    ASSERT_TRUE(WaitForDeviceReturn());
    launcher.runs.clear();
    prompts.Clear();
    qzsim::Fault refuse = MakeFault(qzsim::FaultKind::ErrorAnswer, 0x05);
    refuse.skip = 3 * 100;  // block 100
    refuse.code = 9;
    AddFault(refuse);
    prompts.Answer(MsgResult::Ok);
    prompts.Answer(MsgResult::Ok);
    prompts.AnswerFile(Path("QZ9_Clones/bench.clns"));
    M_ProgramCloneClick();
    const auto texts = Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.back(), ErrHost(54));
    EXPECT_EQ(prompts.shown[prompts.shown.size() - 2].kind, MsgKind::Error);  // the device's refusal
    EXPECT_TRUE(launcher.runs.empty()) << "no flash configuration after a failed memory write";
    EXPECT_TRUE(waitWindows.empty()) << "no reset";
}

TEST_F(CloneEndToEnd, AMissingFirmwareFileKeepsTheIncompleteResultAndTheFormerFile)
{
    // A new name: removed again, its partial content kept as CorruptedCloneFile.bin.
    const std::string firmware = File("QZ9_FSW/F619_117.06.123.HEX");
    fs::remove(Path("QZ9_FSW/F619_117.06.123.HEX"));
    EXPECT_FALSE(CreateClone("QZ9_Clones/new.clns"));
    EXPECT_EQ(Texts().back(), ErrHost(52) + Path("QZ9_FSW/F619_117.06.123.HEX"));
    EXPECT_FALSE(fs::exists(Path("QZ9_Clones/new.clns")));
    const std::string corrupted = File("QZ9_Clones/CorruptedCloneFile.bin");
    EXPECT_EQ(corrupted.size(), size_t(kFirmwareOffset));
    EXPECT_EQ(corrupted.substr(kBootImageOffset), File("QZ9_FirmLoad/F618_105.bin"));

    // A replaced name: the former file stays (restored) and says so.
    WriteBytes(Path("QZ9_FSW/F619_117.06.123.HEX"), firmware);
    ASSERT_TRUE(CreateClone("QZ9_Clones/old.clns"));
    const std::string former = File("QZ9_Clones/old.clns");
    fs::remove(Path("QZ9_FSW/F619_117.06.123.HEX"));
    WriteBytes(Path("QZ9_FSW/f619_117.06.123.hex"), "");  // found in either case, but empty
    EXPECT_FALSE(CreateClone("QZ9_Clones/old.clns"));
    const auto texts = Texts();
    EXPECT_EQ(texts[texts.size() - 2], ErrHost(52) + Path("QZ9_FSW/f619_117.06.123.hex"));
    EXPECT_EQ(texts.back(), Utf16ToUtf8(StatText(80)));
    EXPECT_EQ(File("QZ9_Clones/old.clns"), former);
    EXPECT_EQ(File("QZ9_Clones/BupCloneFile.bin"), former);
}

TEST_F(CloneEndToEnd, AMemoryReadFailingAtBlock200KeepsWhatWasRead)
{
    qzsim::Fault refuse = MakeFault(qzsim::FaultKind::ErrorAnswer, 0x25);
    refuse.skip = 3 * 200;
    refuse.code = 9;
    AddFault(refuse);
    EXPECT_FALSE(CreateClone("QZ9_Clones/cut.clns"));
    EXPECT_EQ(File("QZ9_Clones/CorruptedCloneFile.bin").size(), 256u + 200u * 128u);
    EXPECT_FALSE(fs::exists(Path("QZ9_Clones/cut.clns")));
    EXPECT_TRUE(launcher.runs.empty());
}

TEST_F(CloneEndToEnd, CancelsAndRefusedNamesWriteNothing)
{
    // Cancel in the comment dialog, a wrong extension, the start question declined.
    commentYes = false;
    EXPECT_FALSE(CreateClone("QZ9_Clones/none.clns"));
    commentYes = true;
    EXPECT_FALSE(CreateClone("QZ9_Clones/clone.txt"));
    EXPECT_EQ(Texts().back(), ErrHost(190));
    prompts.Answer(MsgResult::Cancel);
    M_CreateCloneClick();
    EXPECT_TRUE(launcher.runs.empty());
    for (const char* f : {"none.clns", "clone.txt", "BupCloneFile.bin", "CorruptedCloneFile.bin"})
        EXPECT_FALSE(fs::exists(Path(std::string("QZ9_Clones/") + f))) << f;
    // The name in capitals is a clone name.
    EXPECT_TRUE(CreateClone("QZ9_Clones/clone.CLNS"));
}

class CloneOfAnOldDevice : public CloneFixture {
protected:
    qzsim::DeviceProfile Profile() override
    {
        qzsim::DeviceProfile p = CloneFixture::Profile();
        p.firmware = {1, 17, 5, 0, 1, 1, 2015};
        return p;
    }
};

TEST_F(CloneOfAnOldDevice, IsRefusedBeforeTheFileIsChosen)
{
    prompts.Answer(MsgResult::Ok);
    M_CreateCloneClick();
    EXPECT_EQ(Texts().back(), Utf16ToUtf8(StatText(76)));
    EXPECT_TRUE(prompts.fileDialogs.empty());
}

class CloneWithoutIdentification : public CloneFixture {
protected:
    qzsim::DeviceProfile Profile() override
    {
        qzsim::DeviceProfile p = CloneFixture::Profile();
        p.identificationParams = false;
        p.deviceType = 0x21;
        return p;
    }
};

TEST_F(CloneWithoutIdentification, TheTypesArticleNumberStandsInTheHeader)
{
    prompts.Answer(MsgResult::Ok);
    prompts.AnswerFile(Path("QZ9_Clones/type.clns"));
    M_CreateCloneClick();
    // The type's number stays in place of "-----" until the next identity read.
    EXPECT_EQ(ControlUnitIdNumbers[0], "5817033");
    EXPECT_NE(File("QZ9_Clones/type.clns").find("\nDA:5817033\n"), std::string::npos);
    ASSERT_TRUE(WaitForDeviceReturn());
}

}  // namespace

namespace {

TEST_F(CloneEndToEnd, AFailedFirmwareRunAsksAgainWithItsExitCode)
{
    qzplatform::FakeLauncher fake;
    fake.Add({0, "", {true, 3, 0, 0}});
    fake.Add({0, "", {true, 1, 0, 0}});
    qzplatform::ProcessLauncher* real = qzplatform::SetProcessLauncher(&fake);
    prompts.Answer(MsgResult::Yes);  // again
    prompts.Answer(MsgResult::No);
    EXPECT_FALSE(DownloadCloneFirmware(Path("QZ9_Clones/x.clns")));
    qzplatform::SetProcessLauncher(real);
    ASSERT_EQ(fake.starts().size(), 2u);
    EXPECT_EQ(fake.starts()[1].args, CloneFirmwareRunCommand(Path("QZ9_Clones/x.clns")).args);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Loading the clone's firmware ended with error 3. Try again?",
                                                 "Loading the clone's firmware ended with error 1. Try again?"}));
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
}

}  // namespace

// A clone file changed, cut or replaced while a device is programmed from it: the device ends
// holding the clone as it was checked, and only then is success reported. The loader runs and the
// reads of the programming take a private copy, removed when the programming ends.
namespace {

enum class Moment {
    BootImageRun,     // as the loader starts on the clone's boot image
    FirmwareRun,      // as the loader starts on the clone's firmware
    MemoryWrites,     // amid the writes of memory area 3
    FlashConfigRead,  // as the device's flash configuration is read, before the clone's is
};
enum class Change {
    Replaced,       // another clone renamed over the file
    MemoryChanged,  // its memory area overwritten in place (and the byte sum made right again)
    Cut,            // cut short in place, inside its memory area
};
struct ChangeRow {
    const char* name;
    Moment moment;
    Change change;
};

void PrintTo(const ChangeRow& row, std::ostream* os) { *os << row.name; }

class CloneChangedWhileProgrammed : public CloneFixture, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(CloneChangedWhileProgrammed, TheDeviceHoldsTheCloneAsChecked)
{
    const ChangeRow row = GetParam();
    LoadDemoFirmware();
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns"));
    const std::string clonePath = Path("QZ9_Clones/bench.clns");
    const std::string checked = File("QZ9_Clones/bench.clns");
    // Another clone: other memory, flash configuration and firmware.
    std::string other = checked.substr(0, kFirmwareOffset) + File("QZ9_FSW/F619_118.HEX");
    other.replace(kMemoryOffset, kMemorySize, std::string(kMemorySize, '\x5A'));
    other.replace(kFlashConfigOffset + 0x100, 0x100, std::string(0x100, '\x3C'));
    other = Reseal(other);
    const std::string otherMemory = Reseal(checked.substr(0, kMemoryOffset) + std::string(kMemorySize, '\x5A') +
                                           checked.substr(kMemoryOffset + kMemorySize));

    qzsim::DeviceProfile second = qzsim::MakeProfile("demo");
    second.memorySeed = 9;
    second.firmware = {1, 18, 0, 0, 1, 2, 2021};
    second.loader = {1, 6, 0, 0, 1, 2, 2021};
    qzsim::FirmwareDeviceOptions options;
    options.serial = 0x55667788;
    SwitchToSecondDevice(second, options);
    const RuntimeFolder runtime;
    launcher.runs.clear();
    prompts.Clear();

    bool changed = false;
    auto changeFile = [&] {
        if (changed) return;
        changed = true;
        switch (row.change) {
        case Change::Replaced:
            WriteBytes(clonePath + ".new", other);
            fs::rename(clonePath + ".new", clonePath);
            break;
        case Change::MemoryChanged: WriteBytes(clonePath, otherMemory); break;
        case Change::Cut: fs::resize_file(clonePath, kMemoryOffset + 100 * kMemoryBlockSize); break;
        }
    };
    std::vector<std::string> clonePaths;  // the clone file the loader was given, at each run of it
    std::vector<bool> privately;          // whether it was a private copy then
    launcher.starting = [&](const std::string& run, const std::vector<std::string>& args) {
        if (run.find("bench.clns") != std::string::npos) {
            clonePaths.push_back(LoaderDataPath(args));
            privately.push_back(runtime.HoldsPrivately(clonePaths.back()));
        }
        if ((row.moment == Moment::BootImageRun && run == "dl_bmr bench.clns") ||
            (row.moment == Moment::FirmwareRun && run == "dl_hex bench.clns") ||
            (row.moment == Moment::FlashConfigRead && run == "FlashConfig FlashConfig.bin"))
            changeFile();
    };
    if (row.moment == Moment::MemoryWrites) {
        // Block 100 of the 512: each block goes out in three requests.
        model->Locked([&](qzsim::DeviceModel& m) {
            qzsim::CommandHandler write = m.HandlerFor(0x05);
            m.RegisterHandler(0x05, [write, &changeFile, n = 0](qzsim::DeviceModel& d, const qzsim::SimMessage& r,
                                                                qzsim::Reply& reply) mutable {
                if (++n == 3 * 100) changeFile();
                write(d, r, reply);
            });
        });
    }

    prompts.Answer(MsgResult::Ok);  // program from a clone file?
    prompts.Answer(MsgResult::Ok);  // the warning
    prompts.AnswerFile(clonePath);
    M_ProgramCloneClick();
    launcher.starting = nullptr;
    ASSERT_TRUE(changed);

    EXPECT_EQ(Texts().back(), Utf16ToUtf8(StatText(39)));
    const qzsim::DeviceReadBack a = ReadBackFirst(), b = ReadBack();
    // Compared whole: a difference would print kilobytes.
    EXPECT_TRUE(Bytes(b.memoryArea3) == checked.substr(kMemoryOffset, kMemorySize)) << "memory area 3";
    EXPECT_TRUE(b.memoryArea3 == a.memoryArea3) << "memory area 3";
    EXPECT_TRUE(b.bootLoader == a.bootLoader) << "boot loader";
    EXPECT_TRUE(b.firmware == a.firmware) << "firmware";
    std::string flashConfig = Bytes(a.flashConfig);
    for (size_t at : {size_t(8), size_t(8200)}) flashConfig.replace(at, 4, std::string("\x88\x77\x66\x55", 4));
    EXPECT_TRUE(Bytes(b.flashConfig) == flashConfig) << "flash configuration";

    // The loader got a private copy of the clone, and the copy is gone.
    ASSERT_EQ(clonePaths.size(), 2u);
    for (size_t i = 0; i < clonePaths.size(); ++i) {
        EXPECT_TRUE(privately[i]) << clonePaths[i];
        EXPECT_EQ(fs::path(clonePaths[i]).filename(), "bench.clns");
    }
    EXPECT_EQ(clonePaths[0], clonePaths[1]);
    EXPECT_TRUE(runtime.Entries().empty());
}

const ChangeRow kChangeRows[] = {
    {"ReplacedAtTheBootImage", Moment::BootImageRun, Change::Replaced},
    {"ReplacedAtTheFirmware", Moment::FirmwareRun, Change::Replaced},
    {"ReplacedAmidTheMemoryWrites", Moment::MemoryWrites, Change::Replaced},
    {"ReplacedAtTheFlashConfiguration", Moment::FlashConfigRead, Change::Replaced},
    {"MemoryChangedAtTheFirmware", Moment::FirmwareRun, Change::MemoryChanged},
    {"MemoryChangedAmidTheMemoryWrites", Moment::MemoryWrites, Change::MemoryChanged},
    {"CutAtTheFirmware", Moment::FirmwareRun, Change::Cut},
    {"CutAmidTheMemoryWrites", Moment::MemoryWrites, Change::Cut},
};

INSTANTIATE_TEST_SUITE_P(Rows, CloneChangedWhileProgrammed, ::testing::ValuesIn(kChangeRows),
                         [](const ::testing::TestParamInfo<ChangeRow>& info) { return std::string(info.param.name); });

// However the programming ends after the file was taken, its private copy is gone.
TEST_F(CloneEndToEnd, EveryEndRemovesThePrivateCopy)
{
    ASSERT_TRUE(CreateClone("QZ9_Clones/bench.clns"));
    ASSERT_TRUE(WaitForDeviceReturn());
    const std::string good = File("QZ9_Clones/bench.clns");
    WriteBytes(Path("QZ9_Clones/article.clns"), WithLine(good, "DA", "DA:5300620"));
    WriteBytes(Path("QZ9_Clones/newer.clns"), WithLine(good, "VF", "VF:F619_117.06.124.HEX"));
    const RuntimeFolder runtime;

    struct End {
        const char* name;
        const char* file;
        std::function<void()> arrange;
        int code;  // the last box's ERR_HOST number
    };
    qzplatform::FakeLauncher failing;
    std::vector<std::string> loaded;  // the clone paths the loader was given
    const End ends[] = {
        {"refused for another article", "article.clns", [] {}, 53},
        {"a memory write refused", "bench.clns",
         [this] {
             qzsim::Fault refuse = MakeFault(qzsim::FaultKind::ErrorAnswer, 0x05);
             refuse.skip = 3 * 100;
             refuse.code = 9;
             AddFault(refuse);
         },
         54},
        {"the firmware run failed and tried no more", "newer.clns",
         [&] {
             failing.Add({0, "", {true, 3, 0, 0}});
             qzplatform::SetProcessLauncher(&failing);
             prompts.Answer(MsgResult::No);  // again?
         },
         54},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        prompts.Clear();
        prompts.Answer(MsgResult::Ok);
        prompts.Answer(MsgResult::Ok);
        prompts.AnswerFile(Path(std::string("QZ9_Clones/") + end.file));
        end.arrange();
        M_ProgramCloneClick();
        qzplatform::SetProcessLauncher(&launcher);
        model->ClearFaults();
        EXPECT_EQ(Texts().back(), ErrHost(end.code));
        EXPECT_TRUE(runtime.Entries().empty());
        ASSERT_TRUE(WaitForDeviceReturn());
    }
    // The failed firmware run was given the private copy.
    ASSERT_EQ(failing.starts().size(), 1u);
    const std::string copy = LoaderDataPath(failing.starts()[0].args);
    EXPECT_TRUE(runtime.Below(copy)) << copy;
    EXPECT_EQ(fs::path(copy).filename(), "newer.clns");
}

}  // namespace
