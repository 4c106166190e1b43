// The built fwldr32 run as a child process: command line, standard input from
// a pipe or closed, output and exit code.
#include "ChildProcess.h"
#include "IntelHex.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace fwldr {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::RunChild;
using test::TempDir;

// A private program folder: the loader and its library, so that a test can put
// a KONFIG.CFG beside them.
class Fwldr32Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy_file(FWLDR32_PATH, app_.Path() + "fwldr32");
        fs::copy_file(FWLDRDLL_PATH, app_.Path() + fs::path(FWLDRDLL_PATH).filename().string());
    }
    ChildResult Run(const std::vector<std::string>& args, ChildOptions options = {})
    {
        // No hardware of this machine takes part.
        options.extraEnv.push_back("QZ_DEVSIM=" + data_.Path() + "no-device");
        return RunChild(app_.Path() + "fwldr32", args, options);
    }
    TempDir app_;
    TempDir data_;
};

bool Has(const ChildResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

TEST_F(Fwldr32Run, HelpEndsWithZero)
{
    const ChildResult r = Run({"?"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r, "Firmloader fuer WIN95/98, WinNT (CANDongel, ISA-CAN (nicht NT), V24\n"));
    EXPECT_TRUE(Has(r, "[A..Z:]:    Kommando-Parameter-Einstellung\n"));
}

TEST_F(Fwldr32Run, KonfigCfgBesideTheProgramSelectsEnglish)
{
    app_.Write("KONFIG.CFG", "L:E\n");
    const ChildResult r = Run({"?"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Has(r, "Firmloader for Windows 2000/XP for V24, CAN, Ethernet and USB\n"));
    EXPECT_TRUE(Has(r, "[A..Z:]:    Parameter settings\n"));
}

TEST_F(Fwldr32Run, MissingScriptWithClosedInputDoesNotWaitForever)
{
    const ChildResult r = Run({"H:E", "=", data_.Path() + "nothere"});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r, "\nError application module! Configuration file not found!\nPlease press any key!\n"))
        << r.output;
}

TEST_F(Fwldr32Run, KeyFromAPipeEndsTheWait)
{
    ChildOptions options;
    options.input = "k";
    const ChildResult r = Run({"H:D", "=", data_.Path() + "nothere"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r, "Fehler Anwendungs-Modul! Konfigurationsdatei nicht gefunden!\nBitte Taste druecken\n"));
}

TEST_F(Fwldr32Run, ScriptNameTypedAtThePrompt)
{
    data_.Write("job.DAT", "; USB run without a device\n");
    ChildOptions options;
    options.input = data_.Path() + "job\n";
    const ChildResult r = Run({"H:E", "=", ")"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r, "Please enter the configuration-filename without extension ... "));
    EXPECT_TRUE(Has(r, "\nError USB! Device at USB not recognized! USB cable connected?\nPlease press any key!\n"))
        << r.output;
}

TEST_F(Fwldr32Run, OverLongArgumentIsRefused)
{
    const ChildResult r = Run({"H:E", ")", "N:" + std::string(400, 'f')});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r, "Error application module! Wrong parameters!\n"));
}

// ---- The loader's own files -------------------------------------------------------------
// KONFIG.CFG, the script and the download file are taken only as regular files of a sensible
// size, opened without waiting. Whatever else stands at their place gets the outcome of a
// missing or unusable file at once, without the loader's memory growing with the file.

// What stands at a file's place instead of the file.
enum class OddKind { Fifo, LinkToDevZero, Folder, OverLong };

std::string KindName(OddKind kind)
{
    switch (kind) {
    case OddKind::Fifo: return "FifoWithoutWriter";
    case OddKind::LinkToDevZero: return "LinkToDevZero";
    case OddKind::Folder: return "Folder";
    case OddKind::OverLong: return "OverLong";
    }
    return "";
}

constexpr OddKind kOddKinds[] = {OddKind::Fifo, OddKind::LinkToDevZero, OddKind::Folder, OddKind::OverLong};

// A run still going after this is taken as hanging: the child is stopped and the row fails.
constexpr int kOddFileTimeoutMs = 20000;
// Far above what a run needs, far below a file read whole.
constexpr long kMemoryBoundKb = 512 * 1024;
constexpr uint64_t kTwoGiB = uint64_t(1) << 31;

// Puts `kind` at `path`. An over-long file holds `head` and then zero bytes up to `size`; it
// is sparse, so that it costs no disk.
void PutOddFile(OddKind kind, const std::string& path, uint64_t size, const std::string& head = "")
{
    switch (kind) {
    case OddKind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case OddKind::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", path); break;
    case OddKind::Folder: std::filesystem::create_directory(path); break;
    case OddKind::OverLong: {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        break;
    }
    }
}

ChildOptions OddFileOptions()
{
    ChildOptions options;
    options.timeoutMs = kOddFileTimeoutMs;
    return options;
}

class OddKonfigCfg : public Fwldr32Run, public ::testing::WithParamInterface<OddKind> {};

// As if there were none: German. The over-long file begins with the line that selects English,
// without a line end.
TEST_P(OddKonfigCfg, CountsAsMissing)
{
    PutOddFile(GetParam(), app_.Path() + "KONFIG.CFG", kTwoGiB, "L:E");
    const ChildResult r = Run({"?"}, OddFileOptions());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r, "Firmloader fuer WIN95/98, WinNT (CANDongel, ISA-CAN (nicht NT), V24\n")) << r.output;
    EXPECT_LT(r.peakMemoryKb, kMemoryBoundKb);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddKonfigCfg, ::testing::ValuesIn(kOddKinds),
                         [](const ::testing::TestParamInfo<OddKind>& info) { return KindName(info.param); });

class OddScript : public Fwldr32Run, public ::testing::WithParamInterface<OddKind> {};

// Not found, or, far larger than a script ever is (one line of 2 GiB), wrong parameters.
TEST_P(OddScript, IsRefused)
{
    PutOddFile(GetParam(), data_.Path() + "job.DAT", kTwoGiB, "K:5 ");
    const ChildResult r = Run({"H:E", "=", data_.Path() + "job", ")"}, OddFileOptions());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r, GetParam() == OddKind::OverLong ? "\nError application module! Wrong parameters!\n"
                                                       : "\nError application module! Configuration file not found!\n"))
        << r.output;
    EXPECT_LT(r.peakMemoryKb, kMemoryBoundKb);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddScript, ::testing::ValuesIn(kOddKinds),
                         [](const ::testing::TestParamInfo<OddKind>& info) { return KindName(info.param); });

// The key wait on a terminal: the terminal is raw without echo while the loader
// waits, one key without a line end ends the wait, and the settings are back
// afterwards.
TEST_F(Fwldr32Run, KeyWaitOnATerminal)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = app_.Path() + "fwldr32";
    const std::string script = data_.Path() + "nothere";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("H:E"), const_cast<char*>("="),
                               const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // Wait for the key prompt, then for the terminal to be switched.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.find("Please press any key!\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, static_cast<std::size_t>(n));
    }
    termios during{};
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(tcgetattr(slave, &during), 0);
        if (!(during.c_lflag & ICANON)) break;
        usleep(1000);
    }
    EXPECT_FALSE(during.c_lflag & ICANON) << output;
    EXPECT_FALSE(during.c_lflag & ECHO);

    ASSERT_EQ(write(master, "q", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    pollfd echo{master, POLLIN, 0};
    EXPECT_EQ(poll(&echo, 1, 50), 0);  // the key was not echoed
    close(out[0]);
    close(slave);
    close(master);
}

#ifdef QZ_DEVSIM_PATH

// ---- USB: qz_devsim with its boot loader on the HID socket ------------------

// Matches both product strings of the device; '!' stands for a blank.
constexpr const char* kUsbPattern = "O:QZ!Talvo[_,!]9";

class UsbRun : public Fwldr32Run {
protected:
    void SetUp() override
    {
        Fwldr32Run::SetUp();
        std::vector<std::string> args = {"--bootloader", "--socket", data_.Path() + "hid.sock"};
        if (StartsInApplication()) args.push_back("--app-running");
        devsim_ = std::make_unique<test::BackgroundChild>(QZ_DEVSIM_PATH, args);
        const std::string line = devsim_->ReadLine(20000);
        ASSERT_EQ(line.rfind("QZ_DEVSIM=", 0), 0u) << line;
        socket_ = line.substr(10);
    }
    ChildResult RunUsb(const std::string& script, std::vector<std::string> args, ChildOptions options = {})
    {
        data_.Write("job.DAT", std::string(kUsbPattern) + "\n" + script);
        args.insert(args.begin(), {"H:E", "=", data_.Path() + "job", ")"});
        options.extraEnv.push_back("QZ_DEVSIM=" + socket_);
        return RunChild(app_.Path() + "fwldr32", args, options);
    }
    virtual bool StartsInApplication() const { return false; }
    std::unique_ptr<test::BackgroundChild> devsim_;
    std::string socket_;
};

TEST_F(UsbRun, HexDownloadThenUploadReadsBackWhatTheDeviceHolds)
{
    const std::vector<uint8_t> image = test::Pattern(2000, 21);
    data_.Write("fw.hex", test::IntelHex(image));
    const ChildResult down = RunUsb("Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n", {"N:" + data_.Path() + "fw.hex"});
    ASSERT_EQ(down.exitCode, 0) << down.output;
    EXPECT_TRUE(Has(down, "Configured function code Z = 1.  DOWNLOAD FSW-HEX FLASH \n"));

    const ChildResult up = RunUsb("Z:7\nV:1\nL:0000:0000\nW:7d0\n", {"%", "N:" + data_.Path() + "back.bin"});
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string back = data_.Read("back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image);
    EXPECT_TRUE(Has(up, " *     0 *   400")) << up.output;
}

TEST_F(UsbRun, BinaryDownloadThatLeavesTheBootLoaderRestartsTheDevice)
{
    const std::vector<uint8_t> image = test::Pattern(1500, 22);
    data_.Write("img.bin", std::string(image.begin(), image.end()));
    const ChildResult r = RunUsb("Z:4\nS:0\nT:2\nA:0\nE:7\nV:0\nL:2000:0000\n", {"N:" + data_.Path() + "img.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r, "Configuration V: Skip to the FSW after loading file.\n"));

    // The device restarts into its firmware and is off the bus for a while; the
    // next run finds it once it is back.
    ChildResult up;
    for (int attempt = 0; attempt < 50; ++attempt) {
        up = RunUsb("Z:7\nV:1\nL:2000:0000\nW:5dc\n", {"%", "N:" + data_.Path() + "back.bin"});
        if (up.exitCode == 0 || !Has(up, "Device at USB not recognized")) break;
        usleep(100 * 1000);
    }
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string back = data_.Read("back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image);
}

// A name whose last letter is written in UTF-8 names that file, not the one without the letter.
TEST_F(UsbRun, NameEndingInALetterOutsideAsciiLoadsThatFile)
{
    const std::vector<uint8_t> named = test::Pattern(600, 24);
    const std::vector<uint8_t> other = test::Pattern(600, 25);
    data_.Write("fw_\xC3\xA9.bin", std::string(named.begin(), named.end()));
    data_.Write("fw_.bin", std::string(other.begin(), other.end()));
    const ChildResult down =
        RunUsb("Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:2000:0000\n", {"N:" + data_.Path() + "fw_\xC3\xA9"});
    ASSERT_EQ(down.exitCode, 0) << down.output;
    EXPECT_TRUE(Has(down, "fw_\xC3\xA9.BIN\n")) << down.output;

    const ChildResult up = RunUsb("Z:7\nV:1\nL:2000:0000\nW:258\n", {"%", "N:" + data_.Path() + "back.bin"});
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string back = data_.Read("back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), named);
}

// A flash download erases the sectors it names before it writes: bytes that the new image leaves
// out (the loader skips runs of 0xFF, a HEX file has holes) read 0xFF afterwards, not what an
// earlier download left there. The scripts are those of the README's example.
TEST_F(UsbRun, FlashDownloadOverAnEarlierImageLeavesNothingOfIt)
{
    constexpr std::size_t kSize = 8192;
    std::vector<uint8_t> random = test::Pattern(kSize, 41);
    random[0] = 0xFF;
    struct Case {
        const char* what;
        bool hex;
        std::vector<uint8_t> image;
    } cases[] = {
        {"all 0xFF", false, std::vector<uint8_t>(kSize, 0xFF)},
        {"random, first byte 0xFF", false, random},
        {"HEX of the first 16 bytes", true, test::Pattern(16, 42)},
    };
    const std::string down = "Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:1000:0000\n";
    const std::string downHex = "Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n";
    const std::string up = "Z:7\nV:1\nL:1000:0000\nW:2000\n";
    const std::vector<uint8_t> earlier(kSize, 0x55);
    data_.Write("earlier.bin", std::string(earlier.begin(), earlier.end()));
    for (const auto& c : cases) {
        ChildResult r = RunUsb(down, {"N:" + data_.Path() + "earlier.bin"});
        ASSERT_EQ(r.exitCode, 0) << c.what << r.output;
        if (c.hex) {
            // Extended linear address 0x10000, where the BIN downloads go.
            data_.Write("fw.hex", test::HexRecord(4, 0, {0x00, 0x01}) + test::IntelHex(c.image));
            r = RunUsb(downHex, {"N:" + data_.Path() + "fw.hex"});
        } else {
            data_.Write("fw.bin", std::string(c.image.begin(), c.image.end()));
            r = RunUsb(down, {"N:" + data_.Path() + "fw.bin"});
        }
        ASSERT_EQ(r.exitCode, 0) << c.what << r.output;
        r = RunUsb(up, {"%", "N:" + data_.Path() + "back.bin"});
        ASSERT_EQ(r.exitCode, 0) << c.what << r.output;
        std::vector<uint8_t> want = c.image;
        want.resize(kSize, 0xFF);
        const std::string back = data_.Read("back.bin");
        const std::vector<uint8_t> got(back.begin(), back.end());
        ASSERT_EQ(got.size(), kSize) << c.what;
        EXPECT_EQ(std::count(got.begin(), got.end(), 0x55) - std::count(want.begin(), want.end(), 0x55), 0) << c.what;
        EXPECT_TRUE(got == want) << c.what;
    }
}

// Data beyond the flash of the type that the job names (T:1, 512 KiB) is refused by the device
// with its reason, at the first block beyond it: a file into the last 64 KiB of that flash, also
// one of 4 GiB and 8 KiB (sparse), which was taken block after block for minutes. What fits is
// taken.
TEST_F(UsbRun, BinaryBeyondTheNamedFlashIsRefused)
{
    const std::string file = data_.Path() + "big.bin";
    for (const off_t size : {off_t(0x18000), (off_t(1) << 32) + 8192}) {
        data_.Write("big.bin", "");
        ASSERT_EQ(truncate(file.c_str(), size), 0);
        ChildResult r = RunUsb("Z:4\nS:0\nT:1\nA:7\nE:7\nV:1\nL:7000:0000\n", {"N:" + file}, OddFileOptions());
        EXPECT_FALSE(r.timedOut) << size << r.output.substr(0, 400);
        EXPECT_EQ(r.exitCode, 1) << size;
        EXPECT_TRUE(Has(r, "\nError module CSDOMAST. ERROR: Binary file is greater than parameter \"Memory-Size! \"\n"))
            << size << r.output.substr(0, 400);
        r = RunUsb("Z:7\nV:1\nL:7000:0000\nW:10000\n", {"%", "N:" + data_.Path() + "back.bin"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(data_.Read("back.bin") == std::string(0x10000, '\0')) << size;
    }
}

// A transfer that the device ends without taking it, refused or aborted, leaves nothing for the
// runs after it: above all not the megabyte slot that it named. The loader writes the slot only
// when it is nonzero, so a stale slot would send the next transfer, which names none, into that
// megabyte. Each case runs on a device of its own (with the boot-loader fault it names): its
// runs in turn, one of them ended by the device, then an upload compared byte for byte.
TEST_F(UsbRun, TransferThatTheDeviceEndsLeavesNoSlotForTheNext)
{
    // From F000:0000 the last of 65,537 bytes lies in the second megabyte, beyond the 1 MiB
    // flash of T:2: the loader names slot 1 for it, and the device refuses that block.
    const std::vector<uint8_t> beyond = test::Pattern(0x10001, 51);
    const std::vector<uint8_t> image = test::Pattern(0x1000, 52);
    data_.Write("beyond.bin", std::string(beyond.begin(), beyond.end()));
    data_.Write("img.bin", std::string(image.begin(), image.end()));
    // Extended linear address 0x10000: 1000:0000.
    data_.Write("img.hex", test::HexRecord(4, 0, {0x00, 0x01}) + test::IntelHex(image));
    const std::string binAtF000 = "Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:F000:0000\n";
    const std::string binAt1000 = "Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:1000:0000\n";
    const std::string hexAt1000 = "Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n";
    // Into RAM with slot 0x40, as a logic section goes.
    const std::string ramInSlot40 = "Z:6\nF:40\nV:1\nL:1000:5000\n";
    const std::vector<uint8_t> firstOfBeyond(beyond.begin(), beyond.begin() + 0x2000);

    struct Step {
        std::string script;
        std::string file;
        int exitCode;
    };
    const struct Case {
        const char* what;
        const char* fault;  // --boot-fault of the device, empty for none
        std::vector<Step> steps;
        std::string upload;
        std::vector<uint8_t> want;
    } cases[] = {
        {"refused beyond the flash, then an upload",
         "",
         {{binAtF000, "beyond.bin", 1}},
         "Z:7\nV:1\nL:F000:0000\nW:2000\n",
         firstOfBeyond},
        {"refused beyond the flash, then a download",
         "",
         {{binAtF000, "beyond.bin", 1}, {binAtF000, "img.bin", 0}},
         "Z:7\nV:1\nL:F000:0000\nW:1000\n",
         image},
        {"aborted by the device, then an upload",
         "abort,index=0x30F7",
         {{hexAt1000, "img.hex", 0}, {ramInSlot40, "img.bin", 1}},
         "Z:7\nV:1\nL:1000:0000\nW:1000\n",
         image},
        {"aborted by the device, then a download",
         "abort,index=0x30F7",
         {{ramInSlot40, "img.bin", 1}, {binAt1000, "img.bin", 0}},
         "Z:7\nV:1\nL:1000:0000\nW:1000\n",
         image},
    };
    int device = 0;
    for (const Case& c : cases) {
        devsim_.reset();
        std::vector<std::string> args = {"--boot-loader", "--socket",
                                         data_.Path() + "dev" + std::to_string(++device) + ".sock"};
        if (*c.fault) args.insert(args.end(), {"--boot-fault", c.fault});
        devsim_ = std::make_unique<test::BackgroundChild>(QZ_DEVSIM_PATH, args);
        const std::string line = devsim_->ReadLine(20000);
        ASSERT_EQ(line.rfind("QZ_DEVSIM=", 0), 0u) << c.what << line;
        socket_ = line.substr(10);
        for (const Step& step : c.steps) {
            const ChildResult r = RunUsb(step.script, {"%", "N:" + data_.Path() + step.file});
            EXPECT_EQ(r.exitCode, step.exitCode) << c.what << ": " << step.file << r.output;
        }
        const ChildResult r = RunUsb(c.upload, {"%", "N:" + data_.Path() + "back.bin"});
        ASSERT_EQ(r.exitCode, 0) << c.what << r.output;
        const std::string back = data_.Read("back.bin");
        EXPECT_TRUE(std::vector<uint8_t>(back.begin(), back.end()) == c.want) << c.what;
    }
}

TEST_F(UsbRun, PatternThatMatchesNoDeviceFails)
{
    data_.Write("job.DAT", "O:Other!Device\nZ:1\n");
    ChildOptions options;
    options.extraEnv.push_back("QZ_DEVSIM=" + socket_);
    const ChildResult r = RunChild(app_.Path() + "fwldr32", {"H:D", "=", data_.Path() + "job"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r, "\nFehler USB! Device wurde am USB nicht gefunden! USB gesteckt?\nBitte Taste druecken\n"))
        << r.output;
}

// Started with standard descriptors closed (`<&-`, `2>&-`), the loader opens them on /dev/null
// first: otherwise its first socket to the device becomes descriptor 0, and the question for a
// value that the script lacks (here the upload's byte count) waits for input from the device
// for ever. It ends at once, as with its input on /dev/null; a run that hangs is stopped by the
// watchdog and fails.
TEST_F(UsbRun, ClosedStandardDescriptorsAreNoInputFromTheDevice)
{
    const struct Case {
        const char* what;
        std::optional<std::string> input;  // nullopt: closed
        std::vector<int> closed;
    } cases[] = {
        {"input closed", std::nullopt, {}},
        {"input and error output closed", std::nullopt, {STDERR_FILENO}},
        {"error output closed", std::string(), {STDERR_FILENO}},
    };
    for (const Case& c : cases) {
        ChildOptions options = OddFileOptions();
        options.input = c.input;
        options.closed = c.closed;
        const ChildResult r = RunUsb("Z:7\nV:1\nL:1000:0000\n", {"%", "N:" + data_.Path() + "back.bin"}, options);
        EXPECT_FALSE(r.timedOut) << c.what << r.output;
        EXPECT_EQ(r.exitCode, 1) << c.what << r.output;
        EXPECT_TRUE(Has(r, "Please enter the number of reading bytes in the format xxxxx: ")) << c.what << r.output;
        EXPECT_TRUE(Has(r, "\nError application module! Wrong parameters!\nPlease press any key!\n"))
            << c.what << r.output;
    }
}

// A download file of N: that is no regular file is not found; one that reaches beyond the
// 4 GiB that the loader can address is too large for the device. Either is refused before
// anything is sent.
struct OddDownload {
    OddKind kind;
    bool bin;
};

class OddDownloadFile : public UsbRun, public ::testing::WithParamInterface<OddDownload> {};

TEST_P(OddDownloadFile, IsRefused)
{
    const OddDownload row = GetParam();
    const std::string file = data_.Path() + (row.bin ? "img.bin" : "fw.hex");
    PutOddFile(row.kind, file, (uint64_t(1) << 32) + 8192);
    const ChildResult r =
        RunUsb(row.bin ? "Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:2000:0000\n" : "Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n",
               {"N:" + file}, OddFileOptions());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r, row.kind == OddKind::OverLong
                           ? "\nError module CSDOMAST. ERROR: Binary file is greater than parameter \"Memory-Size! \"\n"
                           : "\nError module CSndHex. Error: Selected file not found\n"))
        << r.output;
    EXPECT_LT(r.peakMemoryKb, kMemoryBoundKb);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddDownloadFile,
                         ::testing::Values(OddDownload{OddKind::Fifo, false},
                                           OddDownload{OddKind::LinkToDevZero, false},
                                           OddDownload{OddKind::Folder, false}, OddDownload{OddKind::OverLong, false},
                                           OddDownload{OddKind::Fifo, true}, OddDownload{OddKind::LinkToDevZero, true},
                                           OddDownload{OddKind::Folder, true}, OddDownload{OddKind::OverLong, true}),
                         [](const ::testing::TestParamInfo<OddDownload>& info) {
                             return (info.param.bin ? "Bin" : "Hex") + KindName(info.param.kind);
                         });

// A binary file of 2 GiB is a file like any other: a stretch at its end (J:, W:) loads.
TEST_F(UsbRun, BinaryFileOfTwoGigabytesLoadsAStretchAtItsEnd)
{
    const std::vector<uint8_t> image = test::Pattern(4096, 26);
    const std::string file = data_.Path() + "big.bin";
    PutOddFile(OddKind::OverLong, file, kTwoGiB);
    {
        const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, image.data(), image.size(), static_cast<off_t>(kTwoGiB - image.size())),
                  static_cast<ssize_t>(image.size()));
        close(fd);
    }
    const ChildResult down =
        RunUsb("Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:2000:0000\nJ:7FFFF000\nW:1000\n", {"N:" + file}, OddFileOptions());
    ASSERT_EQ(down.exitCode, 0) << down.output;

    const ChildResult up = RunUsb("Z:7\nV:1\nL:2000:0000\nW:1000\n", {"%", "N:" + data_.Path() + "back.bin"});
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string back = data_.Read("back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image);
}

// The device runs its firmware: the first request makes it restart into the
// boot loader, and the run goes on once it is back, as in a firmware update.
class UsbRunFromApplication : public UsbRun {
protected:
    bool StartsInApplication() const override { return true; }
};

TEST_F(UsbRunFromApplication, HexDownloadAfterTheRestart)
{
    const std::vector<uint8_t> image = test::Pattern(800, 23);
    data_.Write("fw.hex", test::IntelHex(image));
    const ChildResult r = RunUsb("Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n", {"N:" + data_.Path() + "fw.hex"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r, "Application StartFlg is detected")) << r.output;

    ChildResult up;
    for (int attempt = 0; attempt < 50; ++attempt) {
        up = RunUsb("Z:7\nV:1\nL:0000:0000\nW:320\n", {"%", "N:" + data_.Path() + "back.bin"});
        if (up.exitCode == 0 || !Has(up, "Device at USB not recognized")) break;
        usleep(100 * 1000);
    }
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string back = data_.Read("back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image);
}

// The serial port of qz_devsim's boot loader: a download, then an upload of the
// same range in a later run.
TEST_F(Fwldr32Run, SerialRunsAgainstTheSimulatorProgram)
{
    test::BackgroundChild devsim(QZ_DEVSIM_PATH,
                                 {"--boot-loader", "--socket", data_.Path() + "hid.sock", "--boot-serial", "normal"});
    std::string com;
    for (int i = 0; i < 5 && com.empty(); ++i) {
        const std::string line = devsim.ReadLine(20000);
        if (line.rfind("QZ_COM1=", 0) == 0) com = line;
    }
    ASSERT_FALSE(com.empty());
    const std::vector<uint8_t> image = test::Pattern(700, 31);
    data_.Write("fw.hex", test::IntelHex(image));
    data_.Write("down.DAT", "D:4\nC:1\nZ:1\nS:0\nT:2\nA:0\nE:7\nV:1\n");
    data_.Write("up.DAT", "D:4\nC:1\nZ:7\nV:1\nL:0000:0000\nW:2bc\n");
    ChildOptions options;
    options.extraEnv.push_back(com);
    const ChildResult down = RunChild(
        app_.Path() + "fwldr32", {"H:E", "#", data_.Path() + "down", ")", "N:" + data_.Path() + "fw.hex"}, options);
    ASSERT_EQ(down.exitCode, 0) << down.output;
    const ChildResult up = RunChild(
        app_.Path() + "fwldr32", {"H:E", "#", data_.Path() + "up", ")", "%", "N:" + data_.Path() + "up.bin"}, options);
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string back = data_.Read("up.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image);
}

#endif  // QZ_DEVSIM_PATH

}  // namespace
}  // namespace fwldr
