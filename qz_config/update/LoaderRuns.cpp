/*
 * Builds the loader's command lines, starts the loader as a child process and judges the result,
 * then waits for the restarted device. A command from one of the builders goes to RunLoader, which
 * checks it once and then calls RunLoaderOnce for each attempt. How a running child is served is
 * left to consoleRunner, a replaceable function shared by all runs. The download functions chain
 * several runs and stop at the first failure. WaitForDeviceReturn is a separate step that the
 * caller makes after a successful chain.
 */
#include "update/LoaderRuns.h"

#include <cstdio>
#include <thread>

#include <poll.h>

#include "link/C_thrrcv.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/Conversions.h"

// Both functions may be left empty; WaitForDeviceReturn tests each before calling it.
TDeviceReturnNote DeviceReturnNote;

namespace {

qzplatform::ExitStatus RunWithoutWindow(qzplatform::ChildProcess& child)
{
    // With its input closed, a loader that asks for a key meets the end of input instead of
    // waiting for a user who has no window.
    child.CloseInput();
    char buffer[4096];
    for (;;) {
        // The output is thrown away but must be read: a child that fills its pipe would block, and
        // Wait would then never come back. 0 is the end of the output. A negative result is taken
        // as nothing to read yet, and poll sleeps up to 200 ms before the next try.
        const ssize_t n = child.ReadOutput(buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            pollfd p{child.OutputFd(), POLLIN, 0};
            poll(&p, 1, 200);
        }
    }
    return child.Wait();
}

LoaderConsoleRunner consoleRunner = RunWithoutWindow;

// The argument vector of one template: the language, the USB transport, the script path, the
// switches in template order, the data file, and the caller's switches after it.
LoaderCommand Build(const std::string& folder, const std::string& script, std::vector<std::string> switches,
                    const std::string& dataPath, const std::vector<std::string>& after = {})
{
    LoaderCommand c;
    c.program = LoaderProgramPath();
    // The order matters beyond the loader: CheckLoaderCommand finds the script by its index 2 and
    // the data file by its "N:" prefix. An argument put in before the script would move the path
    // check to the wrong one.
    c.args.push_back(std::string("H:") + LoaderLanguageLetter());
    c.args.push_back("=");
    c.args.push_back(AppFolder + folder + "/" + script);
    for (auto& s : switches) c.args.push_back(std::move(s));
    c.args.push_back("N:" + dataPath);
    for (const auto& s : after) c.args.push_back(s);
    return c;
}

std::string Hex(uint32_t v)
{
    char b[16];
    // Lower-case digits without a prefix: 4660 becomes "1234".
    std::snprintf(b, sizeof b, "%x", unsigned(v));
    return b;
}

bool BadPath(const std::string& path)
{
    if (!path.empty() && path.back() == ' ') return true;
    // The unsigned type lets bytes from 0x80 up pass, so names with UTF-8 letters are accepted; as
    // signed values they would fall below 0x20 and be refused.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == ';') return true;
    return false;
}

std::u16string ErrHost(int16_t number)
{
    // The lookups are written out so that the text coverage test sees every number asked for.
    switch (number) {
    case 16: return SectionText(16, u"ERR_HOST", ERR_TXT_WIDTH);
    case 17: return SectionText(17, u"ERR_HOST", ERR_TXT_WIDTH);
    case 60: return SectionText(60, u"ERR_HOST", ERR_TXT_WIDTH);
    case 61: return SectionText(61, u"ERR_HOST", ERR_TXT_WIDTH);
    default: return SectionText(49, u"ERR_HOST", ERR_TXT_WIDTH);
    }
}

}  // namespace

char LoaderLanguageLetter()
{
    static constexpr char letters[] = "EDJIS";
    // An index outside 0 to 4 falls back to 'E'; index 2 gives 'J'.
    return LanguageIndex >= 0 && LanguageIndex < 5 ? letters[LanguageIndex] : 'E';
}

std::string LoaderProgramPath() { return AppFolder + "fwldr32"; }

LoaderCommand BootVersionRunCommand()
{
    return Build("QZ9_FirmLoad", "rd_bin", {}, AppFolder + "QZ9_FirmLoad/FldVersion.bin");
}

LoaderCommand FlashConfigRunCommand(const std::string& callerSwitches)
{
    // Cuts the text at blanks into separate arguments, since no shell does it. "V:1 W:10" gives
    // "V:1" from 0 to 3 and "W:10" from 4 to 8. Several blanks in a row add no empty argument, and
    // an empty text adds none at all.
    std::vector<std::string> after;
    size_t i = 0;
    while (i < callerSwitches.size()) {
        const size_t blank = callerSwitches.find(' ', i);
        const size_t end = blank == std::string::npos ? callerSwitches.size() : blank;
        if (end > i) after.push_back(callerSwitches.substr(i, end - i));
        i = end + 1;
    }
    return Build("QZ9_Clones", "FlashConfig", {}, AppFolder + "QZ9_Clones/FlashConfig.bin", after);
}

LoaderCommand IntHookRunCommand() { return Build("QZ9_FirmLoad", "dl_hexr", {}, AppFolder + "QZ9_FirmLoad/IntHook"); }

LoaderCommand CloneBootImageRunCommand(const std::string& clonePath)
{
    return Build("QZ9_FirmLoad", "dl_bmr", {"J:18100", "W:8000"}, clonePath);
}

LoaderCommand BootImageRunCommand(const std::string& fileName)
{
    return Build("QZ9_FirmLoad", "dl_bmr", {}, AppFolder + "QZ9_FirmLoad/" + fileName);
}

LoaderCommand JmpHookRunCommand() { return Build("QZ9_FirmLoad", "dl_hexr", {}, AppFolder + "QZ9_FirmLoad/JmpHook"); }

LoaderCommand PrgFldRunCommand() { return Build("QZ9_FirmLoad", "dl_hexr", {}, AppFolder + "QZ9_FirmLoad/PrgFld"); }

LoaderCommand FirmwareHexRunCommand(const std::string& hexPath) { return Build("QZ9_FSW", "dl_hex", {}, hexPath); }

LoaderCommand LogicSectionRunCommand(const std::string& containerPath, uint32_t offset, uint32_t length)
{
    // J: and W: place the section within the container, both in hexadecimal. The first section of
    // a container starts at byte 8, after two markers and a 6-byte header, and gives "J:8".
    return Build("QZ9_Logic", "dl_bmr", {"F:40", "L:1000:5000", "J:" + Hex(offset), "W:" + Hex(length)}, containerPath);
}

LoaderCommand LogicProgramRunCommand() { return Build("QZ9_Logic", "dl_hexr", {}, AppFolder + "QZ9_Logic/ispProg"); }

LoaderCommand CloneFirmwareRunCommand(const std::string& clonePath)
{
    return Build("QZ9_FSW", "dl_hex", {"J:20100", "W:FFFFFF"}, clonePath);
}

LoaderCommand FlashConfigDownloadRunCommand()
{
    return Build("QZ9_Clones", "dl_config", {"A:8", "E:11", "V:0", "L:8000:0000"},
                 AppFolder + "QZ9_Clones/FlashConfig1.bin");
}

// Reports the first argument at fault, whole, with its "N:" if it has one. Lengths are bytes, so a
// letter of two UTF-8 bytes counts twice. The program path itself is not part of the check.
int CheckLoaderCommand(const LoaderCommand& command, std::string* offending)
{
    for (size_t i = 0; i < command.args.size(); ++i) {
        const std::string& a = command.args[i];
        // The script argument: the loader appends ".DAT" to it.
        const bool script = i == 2;
        const bool data = a.size() >= 2 && a[0] == 'N' && a[1] == ':';
        // Four bytes are added for ".DAT": a script path of 251 bytes just fits, one of 252 makes
        // 256 and is refused with 60.
        if (a.size() + (script ? 4 : 0) > kLoaderMaxArgument) {
            if (offending) *offending = a;
            return 60;
        }
        if ((script && BadPath(a)) || (data && BadPath(a.substr(2)))) {
            if (offending) *offending = a;
            return 61;
        }
    }
    return 0;
}

void SetLoaderConsoleRunner(LoaderConsoleRunner runner)
{
    // An empty runner brings back the windowless default, so consoleRunner can be called without a
    // test.
    consoleRunner = runner ? std::move(runner) : LoaderConsoleRunner(RunWithoutWindow);
}

bool RunLoaderOnce(const LoaderCommand& command, qzplatform::ExitStatus& status)
{
    int error = 0;
    auto child = qzplatform::GetProcessLauncher().Start(command.program, command.args, &error);
    if (!child) {
        ShowErrorEx(15, KIND_ERROR, ERR_HOST, 0, 0, 0);
        return false;
    }
    status = consoleRunner(*child);
    return true;
}

bool RunLoader(const LoaderCommand& command, bool allowRetry, int16_t noExitCodeText)
{
    std::string offending;
    // Checked once before the loop, because a retry runs the same command and would be refused
    // again.
    if (const int refusal = CheckLoaderCommand(command, &offending)) {
        const std::u16string text = FormatText(ErrHost(int16_t(refusal)), {Utf8ToUtf16(offending)});
        GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok);
        return false;
    }
    for (;;) {
        qzplatform::ExitStatus status;
        if (!RunLoaderOnce(command, status)) return false;
        std::u16string message;
        if (status.exited && status.code == 0) return true;
        if (status.exited) {
            // The exit code is filled into text 16. Without one, the signal number is used, or the
            // error number when there was no signal.
            message = FormatText(ErrHost(16), {status.code});
        } else {
            // No exit code: killed by a signal (its number), or the status could not be read.
            message = FormatText(ErrHost(noExitCodeText), {status.signal != 0 ? status.signal : status.error});
        }
        // Without retry the message is dropped, so the caller has to tell the user about the
        // failure.
        if (!allowRetry) return false;
        if (GetPrompts().MessageBox(MsgKind::Error, u"", message, MsgButtons::YesNo) != MsgResult::Yes) return false;
    }
}

// Bytes "1.20.03" give major 1, minor 20 and patch 3. The two separators are not compared with a
// dot. All digits are tested before the first write, so a refused text leaves the record as it
// was, and build is never touched.
bool DecodeBootVersion(const uint8_t* b, size_t size, DeviceVersionRecord& record)
{
    if (size < 7) return false;
    for (int i : {0, 2, 3, 5, 6})
        if (b[i] < '0' || b[i] > '9') return false;
    record.major = uint8_t(b[0] - '0');
    record.minor = uint8_t((b[2] - '0') * 10 + (b[3] - '0'));
    record.patch = uint8_t((b[5] - '0') * 10 + (b[6] - '0'));
    return true;
}

bool ReadBootVersionFile(DeviceVersionRecord& record)
{
    if (!RunLoader(BootVersionRunCommand(), true)) return false;
    std::FILE* f = std::fopen((AppFolder + "QZ9_FirmLoad/FldVersion.bin").c_str(), "rb");
    if (!f) return false;
    uint8_t b[7] = {};
    const size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    // n is the count really read, so a file that is too short fails the size test of
    // DecodeBootVersion.
    return DecodeBootVersion(b, n, record);
}

bool ReadFlashConfig(const std::string& switches) { return RunLoader(FlashConfigRunCommand(switches), false); }

bool DownloadBootLoader(const std::string& image, bool fromClone)
{
    if (!RunLoader(IntHookRunCommand(), true)) return false;
    // The flag decides how image is understood: a clone's path is used as it stands, while a plain
    // file name is looked up in QZ9_FirmLoad.
    if (!RunLoader(fromClone ? CloneBootImageRunCommand(image) : BootImageRunCommand(image), true)) return false;
    if (!RunLoader(JmpHookRunCommand(), true)) return false;
    return RunLoader(PrgFldRunCommand(), true);
}

bool DownloadLogic(const std::string& containerPath, uint32_t offset, uint32_t length)
{
    // ispProg runs after the section has gone through. A failed exit code shows no box here;
    // RunUpdate reports it with its closing text.
    if (!RunLoader(LogicSectionRunCommand(containerPath, offset, length), false)) return false;
    return RunLoader(LogicProgramRunCommand(), false);
}

void DiscardPendingAnswers()
{
    uint8_t message[kDeviceMessageSize];
    uint16_t length = 0;
    // The bound ends the loop even if reports keep arriving as fast as they are fetched. It
    // normally stops at the first empty poll or at an error.
    for (int i = 0; i < 64; ++i) {
        int error = 0;
        if (!UsbPoll(&error) || error != 0) return;
        if (!UsbFetch(message, &length, &error)) return;
    }
}

namespace {

// A status request answered: the device is back, in its boot loader or its application.
bool StatusAnswered()
{
    ErrorInfo info;
    uint8_t answer[kDeviceMessageSize];
    return SendRequestTimed(MakeRequest(0x21, 0), answer, 10000, &info) == 1;
}

}  // namespace

bool WaitForDeviceReturn(bool bootState)
{
    if (DeviceReturnNote.Show) DeviceReturnNote.Show(StatText(65));
    // The time is looked at after an attempt, not during one. At least one attempt is therefore
    // made, and one that is under way when the 15 s run out is finished and still counts if it
    // succeeds.
    ArmTimeout(3, 15000);
    bool back = false;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The link looks for a lost device once per reconnect pause; the device restarted by the
        // run is back within a fraction of that, so each attempt here has it looked for at once.
        if (!HidConnected) HidReconnectNow();
        // Must come before the request below, or a leftover report could be taken for its answer.
        DiscardPendingAnswers();
        if (bootState) {
            back = StatusAnswered();
        } else {
            ErrorInfo info;
            back = ReadDeviceIdentity(&info) == 1;
        }
        // Lets the window handle its messages between attempts, as this loop blocks its caller.
        if (MainWindowHooks.ProcessMessages) MainWindowHooks.ProcessMessages();
        if (back || TimeoutExpired(3)) break;
    }
    if (DeviceReturnNote.Hide) DeviceReturnNote.Hide();
    if (MainWindowHooks.ProcessMessages) MainWindowHooks.ProcessMessages();
    return back;
}
