/*
 * Takes the user through loading the boot loader, the application firmware and the logic, in that
 * order, under one hold of the main loop's polling. FSWUpdate1Click sets and releases the hold, so
 * RunUpdate can return from any point inside it. The version globals of the connected device
 * decide what a stage asks or skips, and after a load the code waits for the device, since the
 * next stage talks to it again. stageError carries a file or container problem and ok the outcome
 * of the loader runs; either one ends the update with the closing text of its stage.
 */
#include "update/FirmwareUpdate.h"

#include "PrivateCopy.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "update/FirmwareFiles.h"
#include "update/LoaderRuns.h"
#include "update/LogicContainer.h"

namespace {

// Far more than a logic container ever holds (seven sections of at most 64 KiB).
constexpr std::size_t kLogicContainerLimit = std::size_t(16) << 20;

void ErrorBox(const std::u16string& text) { GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok); }

// The ERR_HOST box of a stage error; false for a code that is no text of the update (a failed
// family read, already shown where it happened).
bool ShowStageError(int code)
{
    // The codes that RunUpdate and ReadLogicContainer set themselves each have a case here. A new
    // one without a case would leave the user with just the closing text of the stage.
    switch (code) {
    case 41: ShowErrorEx(41, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    case 43: ShowErrorEx(43, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    case 44: ShowErrorEx(44, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    case 45: ShowErrorEx(45, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    case 46: ShowErrorEx(46, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    case 47: ShowErrorEx(47, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    case 48: ShowErrorEx(48, KIND_ERROR, ERR_HOST, 0, 0, 0); return true;
    default: return false;
    }
}

void DeviceDidNotReturn() { ShowErrorEx(4, KIND_ERROR, ERR_HOST, 0, 0, 0); }

// Reads the version after the first underscore of a boot loader file name.
bool BootFileVersion(const std::string& name, int& major, int& minor)
{
    // The name still has its extension: "F618_120.bin" gives "120.bin", which is read as 1 and 20.
    // A name without an underscore fails, and RunUpdate turns that into code 43.
    const size_t underscore = name.find('_');
    return underscore != std::string::npos && ReadShortVersion(name.substr(underscore + 1), major, minor);
}

// The update from its start warning to its end; the caller holds the polling.
void RunUpdate()
{
    // Taken once, so that all stages follow the same path even if the flag changes when the device
    // restarts.
    const bool boot = MainFlags.BootState != 0;
    bool ok = true;
    int stageError = 0;

    if (GetPrompts().MessageBox(MsgKind::Warning, u"", StatText(67), MsgButtons::Ok) != MsgResult::Ok) return;
    if (boot) {
        if (!ReadBootVersionFile(DeviceLoaderVersion)) {
            ErrorBox(StatText(71));
            return;
        }
    } else {
        ErrorInfo info;
        if (!ReadDeviceIdentity(&info)) {
            ErrorBox(StatText(70));
            return;
        }
        // A loader version of 1.1 compares below 1.2 and ends the update here, before anything is
        // written to the device; 1.2 itself goes on.
        if (CompareVersion3(DeviceLoaderVersion.major, DeviceLoaderVersion.minor, 0, 1, 2, 0) < 0 &&
            GetWindowsNtVersion() == 2) {
            std::u16string text;
            JoinStatTexts(text, 2, 72, 73);
            ErrorBox(text);
            return;
        }
    }

    // Stage 1: the boot loader.
    std::string name;
    int major = 0, minor = 0, patch = 0, build = 0;
    if (!FindNewestFile("QZ9_FirmLoad/F618_*.bin", name)) {
        stageError = 47;
    } else if (!BootFileVersion(name, major, minor)) {
        stageError = 43;
    }
    // Equal versions skip the download. ok then keeps its starting value true, and the update
    // moves on to the firmware.
    if (stageError == 0 && CompareVersion3(DeviceLoaderVersion.major, DeviceLoaderVersion.minor, 0, uint8_t(major),
                                           uint8_t(minor), 0) < 0) {
        ok = DownloadBootLoader(name, false);
        // A device that started in its boot loader is still there after this stage, so boot is
        // passed on and the wait uses a status request instead of the identity.
        if (ok && !WaitForDeviceReturn(boot)) {
            DeviceDidNotReturn();
            return;
        }
    }
    if (stageError != 0) ShowStageError(stageError);
    if (stageError != 0 || !ok) {
        ErrorBox(DiskText(441, false));
        return;
    }

    // Stage 2: the application firmware.
    bool wanted = false;
    if (!boot) {
        // These variables still hold the boot loader's version. ParseVersionString leaves major
        // and minor alone when it can't read them, so without the reset old numbers could pass as
        // the firmware's.
        major = minor = patch = build = 0;
        if (!FindNewestFile("QZ9_FSW/F619_*.hex", name)) {
            stageError = 47;
        } else {
            const size_t underscore = name.find('_');
            if (underscore == std::string::npos ||
                !ParseVersionString(name.substr(underscore + 1), major, minor, patch, build))
                stageError = 43;
        }
        if (stageError == 0) {
            const DeviceVersionRecord& d = DeviceFirmwareVersion;
            std::u16string question;
            // The newest file serves just for the question; what gets loaded is the file picked in
            // DownloadFirmwareHex. A device at or above the file's version gets a text with its
            // own four numbers, an older one a text with both versions. In both cases Yes goes on
            // to the file dialog.
            if (DeviceVersionAtLeast4(uint8_t(major), uint8_t(minor), uint8_t(patch), uint32_t(build))) {
                question = FormatText(StatText(63), {int(d.major), int(d.minor), int(d.patch), int(d.build)});
            } else {
                question = FormatText(StatText(62), {int(d.major), int(d.minor), int(d.patch), int(d.build), major,
                                                     minor, patch, build}) +
                           StatText(83);
            }
            wanted = GetPrompts().MessageBox(MsgKind::Question, u"", question, MsgButtons::YesNo) == MsgResult::Yes;
        }
    } else {
        // A device without a running application gets no choice: the box has an OK button alone
        // and its result is not used.
        wanted = true;
        GetPrompts().MessageBox(MsgKind::Question, u"", StatText(68), MsgButtons::Ok);
    }
    if (wanted) {
        bool cancelled = false;
        ok = DownloadFirmwareHex(cancelled);
        // In the rescue case a cancel ends the whole update, because the logic stage needs a
        // device that can answer its identity. With the application running, a cancel leaves ok
        // true and the logic is still checked.
        if (boot && cancelled) {
            GetPrompts().MessageBox(MsgKind::Warning, u"", StatText(69), MsgButtons::Ok);
            return;
        }
        if (ok && !WaitForDeviceReturn()) {
            DeviceDidNotReturn();
            return;
        }
    }
    if (stageError != 0) ShowStageError(stageError);
    if (stageError != 0 || !ok) {
        ErrorBox(DiskText(440, false));
        return;
    }

    // Stage 3: the logic. The container is read once into a private copy, which is checked and
    // sent: the device gets the section as it was checked, whatever happens to the file
    // meanwhile. A container that cannot be copied leaves no copy, which the check cannot open.
    uint32_t offset = 0, length = 0;
    int sectionMajor = 0, sectionMinor = 0;
    qzplatform::PrivateCopy container;
    if (!FindNewestFile("QZ9_Logic/Logic_*.bin", name)) {
        stageError = 47;
    } else {
        container.Take(AppFolder + "QZ9_Logic/" + name, kLogicContainerLimit);
        stageError = ReadLogicContainer(container.Path(), offset, length, sectionMajor, sectionMinor);
    }
    // Negative when the device's logic is older than the section, 0 when equal. The second
    // revision number counts tenths, so a device revision of 1 and 3 compares as 1.30. The globals
    // are read at each call, so the call after the download sees the values present after the
    // wait.
    auto deviceLogicOlder = [&] {
        return CompareVersion3(DeviceHwRevision[0], uint8_t(DeviceHwRevision[1] * 10), 0, uint8_t(sectionMajor),
                               uint8_t(sectionMinor), 0);
    };
    if (stageError == 0 && deviceLogicOlder() < 0) {
        ok = DownloadLogic(container.Path(), offset, length);
        if (ok) {
            if (!WaitForDeviceReturn()) {
                DeviceDidNotReturn();
                return;
            }
            if (deviceLogicOlder() != 0)
                ErrorBox(FormatText(StatText(66), {sectionMajor, sectionMinor, int(DeviceHwRevision[0]),
                                                   int(DeviceHwRevision[1]) * 10}));
        }
    }
    if (stageError != 0) ShowStageError(stageError);
    if (stageError != 0 || !ok) {
        ErrorBox(DiskText(439, false));
        return;
    }
    GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(452, false), MsgButtons::Ok);
}

}  // namespace

// Splits the picked path for the name check and the question, then hands the unchanged full path
// to the loader. The return value tells failure from everything else, so a caller that must know
// whether the user backed out has to look at cancelled. A name refused by the check leaves
// cancelled false.
bool DownloadFirmwareHex(bool& cancelled)
{
    cancelled = false;
    FileDialogRequest request;
    request.folder = AppFolder + "QZ9_FSW";
    request.filter = u"HEX (*.HEX *.hex *.Hex)";
    request.defaultExtension = "HEX";
    std::string path;
    if (!GetPrompts().OpenFileName(request, path)) {
        cancelled = true;
        return true;
    }
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The last dot counts: "F619_117.06.hex" splits into "F619_117.06" and ".hex". The extension
    // keeps its dot for the question text. A file named just ".hex" has an empty name part and is
    // not loaded.
    const size_t dot = file.find_last_of('.');
    const std::string namePart = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot);
    if (namePart.empty()) return true;
    if (!CheckFirmwareFileName(namePart)) return true;
    const std::u16string question = FormatText(StatText(11), {Utf8ToUtf16(namePart), Utf8ToUtf16(extension)});
    if (GetPrompts().MessageBox(MsgKind::Question, u"", question, MsgButtons::YesCancel) != MsgResult::Yes) {
        cancelled = true;
        return true;
    }
    return RunLoader(FirmwareHexRunCommand(path), true, 17);
}

void FSWUpdate1Click()
{
    // A status request of the main loop still unanswered after its time: nothing happens.
    if (!WaitPendingStatusAnswer()) return;
    // Set after the pending answer has been dealt with, and released here and not in RunUpdate,
    // which has many early returns.
    MainFlags.PollingSuspended = 1;
    RunUpdate();
    MainFlags.PollingSuspended = 0;
}
