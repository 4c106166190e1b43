// Programming the connected device from a clone file: the checks of the file against the
// device, then the boot loader and the firmware (each only where the versions differ), memory
// area 3, the flash configuration with the device's own value kept, and the closing reset.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "AtomicFile.h"
#include "PrivateCopy.h"
#include "clone/CloneCommands.h"
#include "clone/CloneFile.h"
#include "clone/CloneFiles.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"
#include "update/LoaderRuns.h"
#include "transfer/FunctionCommand.h"
#include "update/SystemCommands.h"

using namespace clonefile;

namespace {

void HostError(int16_t code) { ShowErrorEx(code, KIND_ERROR, ERR_HOST, 0, 0, 0); }

// Far more than a clone file ever holds (its sections and the firmware's HEX text).
constexpr std::size_t kCloneFileLimit = std::size_t(64) << 20;

// The end of the run: one-click clone mode ends the program, otherwise the main loop polls again.
void End(bool success)
{
    if (OneClickCloneMode) {
        if (CloneServices.EndOneClick) CloneServices.EndOneClick(success);
        return;
    }
    MainFlags.PollingSuspended = 0;
}

bool SameVersion3(const DeviceVersionRecord& a, const DeviceVersionRecord& b)
{
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
}

// The one-click file: a relative path is taken from the current folder.
std::string CommandLinePath()
{
    std::string path = CommandLineFile;
    if (!path.empty() && path[0] != '/') {
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) path = (cwd / path).string();
    }
    return path;
}

// The checks of the file and of the device: true when the programming may begin. The file is
// read once into `copy`, and the checks here and every loader run and read of the programming
// take the copy: the device gets the clone as it was checked, whatever happens to the file
// meanwhile.
bool CheckCloneAndDevice(const std::string& chosen, qzplatform::PrivateCopy& copy)
{
    if (!SplitCloneFileName(chosen).Valid()) {
        HostError(190);
        return false;
    }
    qzplatform::FileRead read = qzplatform::FileRead::Missing;
    if (!copy.Take(chosen, kCloneFileLimit, &read)) {
        HostError(read == qzplatform::FileRead::Missing ? 32 : 190);
        return false;
    }
    const std::string& path = copy.Path();
    std::error_code ec;
    uint8_t header[kHeaderSize] = {};
    // A clone without all four sections is refused like a damaged one.
    if (!CheckCloneHeader(path, header) || std::filesystem::file_size(path, ec) <= kFirmwareOffset || ec) {
        HostError(190);
        return false;
    }
    // The loader takes the clone by its path: one it would refuse is refused before anything
    // runs. The chosen path is checked as well, so that its refusal names what the user chose.
    for (const LoaderCommand& c : {CloneBootImageRunCommand(chosen), CloneFirmwareRunCommand(chosen),
                                   CloneBootImageRunCommand(path), CloneFirmwareRunCommand(path)}) {
        std::string offending;
        if (const int refusal = CheckLoaderCommand(c, &offending)) {
            const std::u16string text = refusal == 60 ? SectionText(60, u"ERR_HOST", ERR_TXT_WIDTH)
                                                      : SectionText(61, u"ERR_HOST", ERR_TXT_WIDTH);
            GetPrompts().MessageBox(MsgKind::Error, u"", FormatText(text, {Utf8ToUtf16(offending)}), MsgButtons::Ok);
            return false;
        }
    }
    ParseCloneHeader(header);

    int code = 1;
    if (!GetDeviceFamilyCode(&code) || !ReadDeviceIdentity(&GlobalErrorInfo)) {
        HostError(6);
        return false;
    }
    FamilyFlag10 = code == 1 ? 1 : 0;
    FamilyFlag30 = (code & 2) ? 1 : 0;
    if (FamilyFlag30) {
        HostError(50);
        return false;
    }
    FamilyFlag40 = (code & 4) ? 1 : 0;
    const uint32_t nibble = CloneFamilyValue & 0xF0;
    if (code == 1 && nibble != 0x00 && nibble != 0x10) {
        HostError(35);
        return false;
    }
    if ((code == 0 && nibble != 0x20) || (code == 4 && nibble != 0x40)) {
        HostError(36);
        return false;
    }
    if (!ControlUnitIdNumbers[0].empty() && ControlUnitIdNumbers[0][0] == '-')
        ControlUnitIdNumbers[0] = ArticleNumberOfType(ReadDeviceFamily(&GlobalErrorInfo));
    if (CloneArticleNumberCut || ControlUnitIdNumbers[0] != CloneArticleNumber) {
        HostError(53);
        return false;
    }
    return true;
}

// Memory area 3 from the clone, block by block.
bool WriteMemoryArea(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        HostError(32);
        return false;
    }
    bool ok = std::fseek(f, kMemoryOffset, SEEK_SET) == 0;
    ProgressWindow& progress = GetProgressWindow();
    progress.SetCaption(DiskText(119, false));
    progress.SetPosition(1);
    LongOperationActive = 1;
    progress.Show();
    uint8_t block[kMemoryBlockSize];
    for (uint32_t i = 0; ok && i < kMemoryBlocks && GlobalErrorInfo.code == 0; ++i) {
        progress.SetPosition(int(i * 100 / kMemoryBlocks));
        if (std::fread(block, 1, kMemoryBlockSize, f) != kMemoryBlockSize) {
            HostError(31);
            ok = false;
            break;
        }
        if (!WriteDeviceMemory(3, block, i * kMemoryBlockSize, kMemoryBlockSize, &GlobalErrorInfo)) {
            ShowError(GlobalErrorInfo);
            ok = false;
        }
    }
    progress.Hide();
    LongOperationActive = 0;
    std::fclose(f);
    return ok && GlobalErrorInfo.code == 0;
}

// The clone's flash configuration with the device's own value at its two places, into the
// device; the device leaves its boot loader after it.
bool WriteFlashConfig(const std::string& path)
{
    if (!ReadFlashConfig("V:1 W:10")) {
        HostError(50);
        return false;
    }
    std::string head;
    const std::string configPath = FindExisting(AppFolder + "QZ9_Clones/FlashConfig.bin");
    if (!ReadWholeFile(configPath, head, 12)) {
        HostError(32);
        return false;
    }
    if (head.size() < 12) {
        HostError(50);  // no undefined byte may reach the device
        return false;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(head[8 + i])) << (8 * i);
    if (value == 0xFFFFFFFFu) value = 0;

    std::vector<uint8_t> config(kFlashConfigSize);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        HostError(32);
        return false;
    }
    const bool read = std::fseek(f, kFlashConfigOffset, SEEK_SET) == 0 &&
                      std::fread(config.data(), 1, config.size(), f) == config.size();
    std::fclose(f);
    if (!read) {
        HostError(31);
        return false;
    }
    for (uint32_t at : {8u, 8200u})
        for (int i = 0; i < 4; ++i) config[at + i] = uint8_t(value >> (8 * i));
    if (!qzplatform::WriteFileAtomically(AppFolder + "QZ9_Clones/FlashConfig1.bin", config.data(), config.size())) {
        HostError(41);
        return false;
    }
    return RunLoader(FlashConfigDownloadRunCommand(), false);
}

void ProcessMessages()
{
    if (MainWindowHooks.ProcessMessages) MainWindowHooks.ProcessMessages();
}

}  // namespace

bool DownloadCloneFirmware(const std::string& clonePath)
{
    const LoaderCommand command = CloneFirmwareRunCommand(clonePath);
    for (;;) {
        qzplatform::ExitStatus status;
        ProcessMessages();
        if (!RunLoaderOnce(command, status)) return false;
        std::u16string question;
        if (status.exited && status.code == 0) {
            ArmTimeout(3, 10000);
            bool expired = false;
            for (;;) {
                DiscardPendingAnswers();
                ErrorInfo info;
                const bool back = ReadDeviceIdentity(&info) == 1;
                ProcessMessages();
                // The time is tested after the read: a read in the attempt in which the time
                // passes counts as too late.
                if (TimeoutExpired(3)) {
                    expired = true;
                    break;
                }
                if (back) return true;
            }
            if (expired) question = StatText(190);
        } else {
            question = FormatText(StatText(79),
                                  {status.exited ? status.code : (status.signal != 0 ? status.signal : status.error)});
        }
        ProcessMessages();
        const MsgResult again = GetPrompts().MessageBox(MsgKind::Error, u"", question, MsgButtons::YesNo);
        ProcessMessages();
        if (again != MsgResult::Yes) return false;
    }
}

void M_ProgramCloneClick()
{
    MainFlags.PollingSuspended = 1;
    GlobalErrorInfo.code = 0;
    if (!WaitPendingStatusAnswer()) return End(false);
    if (MainFlags.BootState) {
        GetPrompts().MessageBox(MsgKind::Error, u"", StatText(78), MsgButtons::Ok);
        return End(false);
    }
    MainFlags.PollingSuspended = 1;
    const std::string commandLinePath = OneClickCloneMode ? CommandLinePath() : std::string();
    const std::u16string question =
        OneClickCloneMode ? FormatText(StatText(82), {Utf8ToUtf16(commandLinePath)}) : StatText(36);
    if (GetPrompts().MessageBox(MsgKind::Information, u"", question, MsgButtons::OkCancel) != MsgResult::Ok)
        return End(false);
    if (GetPrompts().MessageBox(MsgKind::Warning, u"", StatText(67), MsgButtons::Ok) != MsgResult::Ok)
        return End(false);

    if (CloneHeaderMemo.SetShown) CloneHeaderMemo.SetShown(true);
    std::string path;
    if (OneClickCloneMode) {
        path = commandLinePath;
    } else {
        FileDialogRequest request;
        request.title = DiskText(321, true);
        request.folder = AppFolder + "QZ9_Clones";
        request.filter = u"clns (*.clns *.CLNS)";
        request.selectionChanged = PreviewCloneHeader;
        const bool chosen = GetPrompts().OpenFileName(request, path);
        WaitPendingStatusAnswer();
        if (CloneHeaderMemo.SetShown) CloneHeaderMemo.SetShown(false);
        if (!chosen) return End(false);
    }
    qzplatform::PrivateCopy copy;
    if (!CheckCloneAndDevice(path, copy)) {
        copy.Remove();
        return End(false);
    }
    path = copy.Path();

    bool ok = true;
    if (!SameVersion3(CloneLoaderVersion, DeviceLoaderVersion)) {
        ok = DownloadBootLoader(path, true);
        if (ok && !WaitForDeviceReturn()) {
            HostError(4);
            ok = false;
        }
    }
    if (ok && (!SameVersion3(CloneFirmwareVersion, DeviceFirmwareVersion) ||
               CloneFirmwareVersion.build != DeviceFirmwareVersion.build))
        ok = DownloadCloneFirmware(path);
    if (ok) ok = WriteMemoryArea(path);
    if (ok) {
        ok = WriteFlashConfig(path);
        if (ok) {
            GetPrompts().MessageBox(MsgKind::Information, u"", StatText(39), MsgButtons::Ok);
            ProcessMessages();
            if (!WaitForDeviceReturn()) {
                HostError(4);
                ok = false;
            }
            // The closing reset, whether or not the device came back; the main loop sends it,
            // so the polling is released before the wait for the device's return.
            if (!OneClickCloneMode) {
                WriteSystemCommand(SYSCMD_RESET);
                MainFlags.PollingSuspended = 0;
                WaitForSystemCommandEnd();
            }
        }
    }
    if (!ok) HostError(54);
    // The copy goes before the end, which in one-click clone mode ends the program.
    copy.Remove();
    End(ok);
}
