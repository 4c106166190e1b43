/*
 * Feeds the program's device readers from an answer source and aborts when the global state they
 * leave breaks a rule. RunScenario resets that state, attaches the source, splits the selector
 * into a scenario and its options, runs one scenario function and detaches the source. The readers
 * work on globals such as CurrentImage, MessageQueue and ScannerSet, so the reset has to come
 * first or one input would depend on the one before. A reader that reports failure is mostly
 * acceptable, since a source may answer anything; the checks concern what was taken in.
 */
#include "link/fuzz/AnswerScenarios.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "config/ConfigFile.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ImageChecks.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "manual/ErrorBuffer.h"
#include "scanner/ScannerList.h"
#include "scanner/ScannerSetTransfer.h"
#include "scanner/ScannerState.h"
#include "testsupport/ImageStateReset.h"
#include "testsupport/SilentPrompts.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

namespace fuzzdevice {
namespace {

// Unlike assert, this also aborts in builds that define NDEBUG.
void Require(bool condition)
{
    if (!condition) std::abort();
}

// Starts nothing: a fuzz run never runs the loader or another program.
class NoProcesses final : public qzplatform::ProcessLauncher {
public:
    // Fails as for a program that does not exist, so callers get a null process and an error code.
    std::unique_ptr<qzplatform::ChildProcess> Start(const std::string&, const std::vector<std::string>&,
                                                    int* error) override
    {
        *error = ENOENT;
        return nullptr;
    }
};

// Bits 0 and 1 of options choose the poll page, bit 2 the trace, bit 3 manual mode, bit 4 the
// display change and bit 5 the queued commands. Options 42 (binary 101010) means page 2, manual
// mode in front and commands queued.
void Status(uint8_t options)
{
    MainFlags.ManualPollPage = options & 3;
    TraceLogActive = (options >> 2) & 1;
    TMainLoopInput input;
    input.ManualModeInFront = (options >> 3) & 1;
    input.StatusDisplayChanged = (options >> 4) & 1;
    // A queued command now and then, so that acknowledges have something to settle.
    for (int tick = 0; tick < 48; ++tick) {
        // Queues at ticks 0, 8, 16, 24, 32 and 40. If nothing leaves the queue, the message of
        // tick 32 finds it full and turns it into one step stop.
        if ((options >> 5) & 1 && tick % 8 == 0) {
            DeviceMessage m = MakeRequest(0x02, 55);
            m[4] = uint8_t(tick);
            QueueMessage(m);
        }
        const TMainLoopOutcome out = MainLoopStep(DeviceLinkPort(), input);
        Require(out.End != TMainLoopEnd::NotOpened);
        if (out.StatusDecoded) {
            // The record shown is the one decoded, whole.
            Require(std::memcmp(out.Record.Bytes().data(), LastDeviceStatus.Bytes().data(),
                                DeviceStatusRecord::kSize) == 0);
        }
        // Slots has no room beyond this count, so a larger one would index past the array.
        Require(MessageQueue.Count <= kMessageQueueSlots);
    }
}

void Identity()
{
    ReadDeviceVersion(1);
    ErrorInfo error{};
    // ReadDeviceVersion reads the identity only after parameter 66 was read; this call runs it
    // whatever came of that.
    ReadDeviceIdentity(&error);
    int code = 0;
    GetDeviceFamilyCode(&code);
    Require(code == 0 || code == 1 || code == 2 || code == 4);
    Require(DeviceName.size() <= kDeviceNameLength);
    for (const std::string& t : ControlUnitIdNumbers) Require(t.size() <= 31);
    for (const std::string& t : ScannerIdNumbers) Require(t.size() <= 31);
    // The texts are dropped: the formatting only has to cope with whatever the device reported.
    FormatVersion(DeviceFirmwareVersion);
    FormatVersion(DeviceLoaderVersion);
    GetCompatibilityText(1);
    ReadDeviceVersion(0);
}

// What an upload took in is a configuration that a file keeps: saved and loaded again, it is
// the same configuration.
void Upload()
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    ErrorInfo error{};
    // A refused or broken upload is a valid end; the checks below bind only a successful one.
    if (UploadConfiguration(&error) != 1) return;
    Require(error.code == 0);
    int special = 0;
    Require(CheckImageRanges(CurrentImage, &special) == 1);
    Require(std::memcmp(&SavedImage, &CurrentImage, sizeof CurrentImage) == 0);
    size_t used = 0;
    for (const FunctionRecord& r : CurrentImage.Functions) used += r.Used != 0;
    Require(FunctionRows.size() == used);
    if (SaveToFileBarred) return;

    // mkstemp replaces the six X in place, so the path must be a writable array.
    char path[] = "/tmp/qz-fuzz-upload-XXXXXX";
    const int fd = mkstemp(path);
    Require(fd >= 0);
    close(fd);
    // Loading the file overwrites CurrentImage, so the comparison needs its own copy.
    const ConfigImage uploaded = CurrentImage;
    const bool written = WriteConfigFile(path, uploaded);
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    // Removed before the checks, because an abort would leave the file behind.
    unlink(path);
    Require(written);
    ErrorInfo loadError{};
    Require(LoadConfigBytes(bytes.data(), bytes.size(), &loadError) == 1);
    for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) {
        // Only records in use have to survive the round trip unchanged.
        if (!uploaded.Functions[n].Used) continue;
        Require(std::memcmp(&CurrentImage.Functions[n], &uploaded.Functions[n], sizeof(FunctionRecord)) == 0);
    }
}

void ReadErrors()
{
    // Pauses between reads would only cost run time here.
    ErrorBufferSleep = [](int) {};
    ErrorInfo error{};
    ReadErrorBuffer(error);
    // Checked first, because the loop below uses Count to index Entries.
    Require(ErrorBuffer.Count <= kErrorBufferEntries);
    for (int i = 0; i < ErrorBuffer.Count; ++i) {
        const auto cells = ErrorEntryCells(ErrorBuffer.Entries[size_t(i)]);
        for (const std::u16string& cell : cells) Require(cell.size() < 4096);
    }
}

void Blocks(uint8_t options)
{
    ErrorInfo error{};
    uint8_t buffer[256] = {};
    // Options end at 42, so the lengths run from 4 to 46 and fit the buffer.
    for (uint16_t id : {uint16_t(0), uint16_t(28), uint16_t(75), uint16_t(130)})
        ReadDeviceParameter(id, uint8_t(4 + (options & 0x3F)), buffer, &error);
    uint8_t block[59] = {};
    for (uint8_t n : {uint8_t(1), uint8_t(2), uint8_t(30), uint8_t(options)}) ReadInfoBlock(n, block, &error);
    uint8_t profibus[18] = {};
    ReadProfibusBlock(profibus, &error);
    uint8_t fieldbus[58] = {};
    ReadFieldbusStatus(fieldbus, &error);
    // The offset moves in steps of the buffer's 256 bytes: options 42 reads from 0x2A00.
    ReadDeviceMemory(uint8_t(options & 3), buffer, 0x100u * options, sizeof buffer, &error);
    ReadParameterVersion(&error);
    ReadSetupGeometry(&error, 1);
}

void ScannerSets(uint8_t options)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    std::vector<std::u16string> list;
    ErrorInfo error{};
    const int enough = BuildScannerList(list, &error);
    Require(error.code == 0);
    Require(enough == 0 || ScannerTypeCount >= 5);
    Require(list.size() >= ScannerTypeCount);
    // Every entry's scanner code leads back to the entry.
    for (int32_t i = 0; i < int32_t(list.size()); ++i) {
        ScannerIsLinear(i);
        // Two entries sharing one code would fail here, as the code can lead back to only one of
        // them.
        Require(ScannerCodeToIndex(ScannerIndexToCode(i)) == i);
    }
    Require(ScannerSet.Name().size() <= 15);
    if (options & 1) {
        // Bit 1 is both the lowest bit of the set number and the argument below: options 3 stores
        // set 1 with 2, options 5 stores set 2 with 0.
        CurrentDataPath.UserSetNumber = options >> 1;
        StoreScannerSet(options & 2, &error);
    }
}

}  // namespace

void ResetProgramState()
{
    // Static, like the launcher below, because the pointer handed over is used after this function
    // returns.
    static SilentPrompts prompts;
    SetPrompts(&prompts);
    static NoProcesses noProcesses;
    qzplatform::SetProcessLauncher(&noProcesses);
    TextFolder = "/nonexistent/";
    ResetImageAndTransferState();
    SetImageDefaults();
    // Copied after the defaults are set, so that the run starts with both images equal.
    SavedImage = CurrentImage;
    RebuildFunctionRows();
    ResetLinkAndIdentity();
    ProgramParamVersion = GetProgramParamVersion();
    FamilyFlag10 = 0;
    ErrorBuffer = TErrorBuffer{};
    ScannerSet = ScannerParamSet{};
}

void RunScenario(uint8_t selector, AnswerSource& source)
{
    ResetProgramState();
    Attach(&source);
    // Selector 200 gives options 33 and remainder 2, which is Upload.
    const uint8_t options = uint8_t(selector / uint8_t(Scenario::Count));
    switch (Scenario(selector % uint8_t(Scenario::Count))) {
    case Scenario::Status: Status(options); break;
    case Scenario::Identity: Identity(); break;
    case Scenario::Upload: Upload(); break;
    case Scenario::ErrorBuffer: ReadErrors(); break;
    case Scenario::Blocks: Blocks(options); break;
    case Scenario::ScannerSets: ScannerSets(options); break;
    // The remainder stays below Count, so this case only completes the switch.
    case Scenario::Count: break;
    }
    // The source belongs to the caller and may be gone after the return, so the link must not keep
    // it.
    Attach(nullptr);
}

}  // namespace fuzzdevice
