#pragma once
// Runs of the console loader fwldr32: the argument vector of each run, one run with its retry
// question, the builders of the firmware update and of the clone functions, and the wait for
// the device after a run that restarts it.
//
// The loader is started by absolute path with an argument vector, never through a shell, in
// this program's environment and current folder; it is waited for without a time limit and
// judged by its exit code (0 = success). Data travels only through files and arguments.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "link/DeviceIdentity.h"

// One loader run: the program and its arguments (argv[1] on).
struct LoaderCommand {
    std::string program;
    std::vector<std::string> args;
};

// Longest argument the loader takes (its script argument with ".DAT" appended counts).
constexpr size_t kLoaderMaxArgument = 255;

// The language letter of the loader's H: switch, by LanguageIndex ("EDJIS").
char LoaderLanguageLetter();
// The staged loader of the program folder.
std::string LoaderProgramPath();

// The runs, one per command-line template of the loader.
LoaderCommand BootVersionRunCommand();                                   // rd_bin: FldVersion.bin
LoaderCommand FlashConfigRunCommand(const std::string& callerSwitches);  // FlashConfig: FlashConfig.bin
LoaderCommand IntHookRunCommand();                                       // dl_hexr: IntHook
LoaderCommand CloneBootImageRunCommand(const std::string& clonePath);    // dl_bmr: the clone's boot image
LoaderCommand BootImageRunCommand(const std::string& fileName);          // dl_bmr: a QZ9_FirmLoad file
LoaderCommand JmpHookRunCommand();                                       // dl_hexr: JmpHook
LoaderCommand PrgFldRunCommand();                                        // dl_hexr: PrgFld
LoaderCommand FirmwareHexRunCommand(const std::string& hexPath);         // dl_hex: a HEX file
LoaderCommand LogicSectionRunCommand(const std::string& containerPath, uint32_t offset, uint32_t length);
LoaderCommand LogicProgramRunCommand();                               // dl_hexr: ispProg
LoaderCommand CloneFirmwareRunCommand(const std::string& clonePath);  // dl_hex: the clone's HEX text
LoaderCommand FlashConfigDownloadRunCommand();                        // dl_config: FlashConfig1.bin

// Checks a command before anything starts: 0, or the ERR_HOST number of the refusal with the
// argument at fault in *offending: 60 an argument over 255 characters, 61 a path (the script
// or the data file) holding a control character or ";" or ending in a blank, which the loader
// would cut or trim.
int CheckLoaderCommand(const LoaderCommand& command, std::string* offending);

// Shows the loader while it runs (its output, a key passed on, the input ended when it is
// closed) and returns how it ended. The default runs without a window: the input is closed at
// once and the output read to its end.
using LoaderConsoleRunner = std::function<qzplatform::ExitStatus(qzplatform::ChildProcess&)>;
void SetLoaderConsoleRunner(LoaderConsoleRunner runner);

// One run with retries as the user chooses: true when the last attempt ended with exit code 0.
// A refused command or a loader that cannot be started shows its error and gives false at once.
// A failed attempt shows no box unless allowRetry, and then asks Yes/No to try again.
// noExitCodeText: the ERR_HOST text of an attempt without an exit code (49, or 17 for the
// firmware file run).
bool RunLoader(const LoaderCommand& command, bool allowRetry, int16_t noExitCodeText = 49);

// One start of the loader, waited for to its end: false (after the ERR_HOST 15 box) when it
// cannot be started, else true with how it ended. The command is not checked here.
bool RunLoaderOnce(const LoaderCommand& command, qzplatform::ExitStatus& status);

// Drops the reports that wait in the link's input slot: the loader's frames, which reach every
// connection, and the late answer of an attempt that gave up. A transaction takes the first
// report with its command, so a stale one would stand in for the answer to the next request.
void DiscardPendingAnswers();

// Decodes the 7 bytes "d.dd.dd" of FldVersion.bin into major, minor and patch; false for
// fewer than 7 bytes or a non-digit where a digit belongs.
bool DecodeBootVersion(const uint8_t* bytes, size_t size, DeviceVersionRecord& record);
// rd_bin run (retry allowed), then FldVersion.bin into the record's major, minor and patch.
bool ReadBootVersionFile(DeviceVersionRecord& record);
// FlashConfig run with the caller's switches ("V:0" or "V:1 W:10"), no retry.
bool ReadFlashConfig(const std::string& switches);
// IntHook, the boot image (from a clone file or a QZ9_FirmLoad file), JmpHook, PrgFld: each
// with retry, each only after the one before succeeded.
bool DownloadBootLoader(const std::string& image, bool fromClone);
// The logic section of the container at `containerPath`, then ispProg: no retry.
bool DownloadLogic(const std::string& containerPath, uint32_t offset, uint32_t length);

// Waits up to 15 s for the device to answer again after a run: the identity, or (for a device
// in its boot loader, which cannot answer the identity) a status request.
bool WaitForDeviceReturn(bool bootState = false);

// Shows and hides the wait note of WaitForDeviceReturn (the main window installs it).
struct TDeviceReturnNote {
    std::function<void(const std::u16string& text)> Show;
    std::function<void()> Hide;
};
extern TDeviceReturnNote DeviceReturnNote;
