// The USB transport end to end: the library finds the simulated device on its HID socket and
// runs the boot loader's sequences in HID reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../testsupport/TestEnv.h"
#include "BootLoaderServer.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "Fwldrdll.h"
#include "FwlCore.h"
#include "SdoMast.h"
#include "UsbHid.h"

namespace fwltest {
namespace {

using qzsim::BootFault;

// The bracket group stands for exactly one of the characters underscore, comma or space.
// OpensByProductNamePattern shows that the device's own separator is the space: this pattern opens
// it, while a group of underscore, comma and hyphen does not.
constexpr const char* kPattern = "QZ Talvo[_, ]9";

// Builds a fresh simulated device for each test and points the library at its socket. The boot
// loader server is shared between the test and the device model, so tests reach it through
// WithServer while the socket is being served.
class UsbTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        qzsim::BootLoaderServer::Options o;
        o.largeForm = true;
        o.blockSize = 62;
        // A virtual call works here because SetUp runs after construction; in the constructor the
        // override of UsbApplicationStart would not be reached.
        o.applicationRunning = StartsInApplication();
        server = std::make_shared<qzsim::BootLoaderServer>(o);
        qzsim::DevsimBootOptions bo;
        // The device stays away for 150 ms after a restart. With 30 ms between attempts, the
        // twenty attempts of the library span about 600 ms, so it is back well before they run
        // out.
        bo.restartAway = std::chrono::milliseconds(150);
        qzsim::InstallBootLoader(model, server, bo);
        socket = std::make_unique<qzsim::DevsimServer>(model, qzsim::DevsimServer::DefaultSocketPath());
        std::string error;
        ASSERT_TRUE(socket->Start(&error)) << error;
        // Has to be set before a test calls Open, since the library finds the device's socket
        // through this variable.
        setenv("QZ_DEVSIM", socket->path().c_str(), 1);
        fwl::SetHidBackend(nullptr);
        fwl::UsbTimings t;
        t.reconnectApplStartMs = 30;
        t.reconnectLostMs = 30;
        t.readPollMs = 20;
        fwl::SetUsbTimings(t);
        fwl::ApplStartWaitMs = 10000;
    }
    void TearDown() override
    {
        // The driver is closed before the socket stops, so that its receive thread does not take
        // the end of the test for a lost device. The variable, timings and wait limit belong to
        // the whole process and would otherwise leak into the next test.
        C_SndHex::DrvCloseUsb();
        socket->Stop();
        unsetenv("QZ_DEVSIM");
        fwl::SetUsbTimings(fwl::UsbTimings{});
        fwl::ApplStartWaitMs = 10000;
    }
    virtual bool StartsInApplication() const { return false; }

    short Open() { return C_SndHex::DrvInitUsb(kPattern); }
    // Runs f under the model's lock, because the socket side works on the same server while a
    // transfer is running. Results should be returned by value, as they are used after the lock is
    // released.
    template <class F>
    auto WithServer(F&& f)
    {
        return model.Locked([&](qzsim::DeviceModel&) { return f(*server); });
    }

    RecordingConsole console;
    TempDir dir;
    qzsim::DeviceModel model;
    std::shared_ptr<qzsim::BootLoaderServer> server;
    std::unique_ptr<qzsim::DevsimServer> socket;
};

TEST_F(UsbTransfer, OpensByProductNamePattern)
{
    // The cast is needed because the function returns a short: 0xD00A is 53258 as an int but
    // -12278 as a short, and the two would not compare equal. Error codes delivered through an int
    // pointer are compared without a cast.
    EXPECT_EQ(C_SndHex::DrvInitUsb("QZ Talvo[_,-]9"), static_cast<short>(0xD00A));
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    EXPECT_EQ(C_SndHex::DrvInitUsb("qz talvo 9"), static_cast<short>(0xD00A));   // case counts
    EXPECT_EQ(C_SndHex::DrvInitUsb("QZ Talvo [9"), static_cast<short>(0xD002));  // unclosed group
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_USB);
    C_SndHex::DrvCloseUsb();
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
}

TEST_F(UsbTransfer, HexBinAndUploadLandInDeviceMemory)
{
    ASSERT_EQ(Open(), 0);
    C_SndHex loader(PROT_USB, 0, 0);

    std::vector<uint8_t> image = RandomBytes(20000, 11);
    // Offsets 5000 to 5299 hold only 0xFF. The comparisons below cover the whole image, so a
    // transfer that lost this run or shifted the bytes behind it would fail.
    std::fill(image.begin() + 5000, image.begin() + 5300, 0xFF);
    WriteFile(dir.File("fw.bin"), image);
    // The records start at 0x20000, beyond the 16-bit address of an Intel HEX record, so the file
    // also needs extended address records and the download must apply them.
    ASSERT_EQ(RunProgram({"srec_cat", dir.File("fw.bin"), "-binary", "-offset", "0x20000", "-o", dir.File("fw.hex"),
                          "-intel"}),
              0);
    EXPECT_EQ(loader.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0, 0, 0, 7, 0, 0, 1, 0, 0, -1, 0, 1),
              0);
    EXPECT_EQ(WithServer([&](qzsim::BootLoaderServer& s) { return s.flash.Read(0x20000, image.size()); }), image);

    // The start is given as a segment of 16 bytes: 0x5000 * 16 = 0x50000, which is where the flash
    // is read below. This keeps the binary image clear of the HEX image at 0x20000.
    EXPECT_EQ(loader.BinDownload(nullptr, nullptr, 1, dir.File("fw.bin").c_str(), 0, 0, 0, 7, 0, 0x5000, 0, 0, 0, 1, 0,
                                 0, -1, 0, 1),
              0);
    EXPECT_EQ(WithServer([&](qzsim::BootLoaderServer& s) { return s.flash.Read(0x50000, image.size()); }), image);
    EXPECT_EQ(WithServer([&](qzsim::BootLoaderServer& s) { return s.binBlocks.size(); }), 2u);

    EXPECT_EQ(
        loader.BinUpload(nullptr, nullptr, 1, dir.File("up.bin").c_str(), 0, 0x5000, 0, image.size(), 0, 1, 0, 0, 1),
        0);
    EXPECT_EQ(ReadFile(dir.File("up.bin")), image);
}

// Segment data that begin as a status request (BB 21) still belong to the transfer.
TEST_F(UsbTransfer, BinSegmentsThatBeginLikeAStatusRequestLandWhole)
{
    ASSERT_EQ(Open(), 0);
    C_SndHex loader(PROT_USB, 0, 0);
    std::vector<uint8_t> image = RandomBytes(300, 5);
    // These are multiples of the 62-byte block size: the first, second and fifth segment. The
    // fifth is also the last and short, with 300 - 248 = 52 bytes.
    for (size_t segmentStart : {0u, 62u, 248u}) {
        image[segmentStart] = 0xBB;
        image[segmentStart + 1] = 0x21;
    }
    WriteFile(dir.File("fw.bin"), image);
    EXPECT_EQ(loader.BinDownload(nullptr, nullptr, 1, dir.File("fw.bin").c_str(), 0, 0, 0, 7, 0, 0x5000, 0, 0, 0, 1, 0,
                                 0, -1, 0, 1),
              0);
    EXPECT_EQ(WithServer([&](qzsim::BootLoaderServer& s) { return s.flash.Read(0x50000, image.size()); }), image);
}

TEST_F(UsbTransfer, PayloadOf64BytesIsRefusedBeforeAnythingIsWritten)
{
    ASSERT_EQ(Open(), 0);
    uint64_t before = socket->ReportsReceived();
    uint8_t frame[64] = {};
    int error = 0;
    // A report has 65 bytes, of which the report number and the length byte take two, so 63 bytes
    // of payload is the limit. Byte 64 is refused in the library, before the device sees a report.
    EXPECT_FALSE(fwl::HidSend(frame, 64, &error));
    EXPECT_EQ(error, 0xD008);
    EXPECT_TRUE(fwl::HidSend(frame, 63, &error));
    // The device counts reports on its own side of the socket, so it gets time to do so. The pause
    // also lets a wrongly sent 64-byte frame show up as a second report.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(socket->ReportsReceived(), before + 1);
    // The channel cannot repeat a frame: the request is ignored.
    C_CommUsb channel(nullptr);
    // The length 0xFFFF is a marker and not a size, so the 64-byte frame is not read past its end.
    // Send still returns 0, and only the unchanged report count shows that nothing went out.
    EXPECT_EQ(channel.Send(frame, 0xFFFF, nullptr, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(socket->ReportsReceived(), before + 1);
}

TEST_F(UsbTransfer, UnplugDuringATransferEndsWithTheUsbCode)
{
    ASSERT_EQ(Open(), 0);
    C_SndHex loader(PROT_USB, 0, 0);
    WriteFile(dir.File("fw.bin"), RandomBytes(5000, 3));
    WithServer([](qzsim::BootLoaderServer& s) {
        s.SetFault({BootFault::Unplug, 0x30F7, 10, 0, 0});
        return 0;
    });
    EXPECT_EQ(loader.BinDownload(nullptr, nullptr, 1, dir.File("fw.bin").c_str(), 0, 0, 0, 7, 0, 0, 0, 0, 0, 1, 0, 0,
                                 -1, 0, 1),
              static_cast<short>(0xD00A));
    // The failed transfer must leave no sequence open, because the same loader object starts the
    // next download below.
    EXPECT_FALSE(loader.SequenceRunning());

    // Back on the bus: the receive thread reconnects, sending works without a new open.
    WithServer([](qzsim::BootLoaderServer& s) {
        // The fault is cleared before the device returns, otherwise it would still be armed for
        // the second download.
        s.SetFault({});
        return 0;
    });
    socket->Replug();
    // Reconnecting happens in the background, so the test polls for up to 200 * 10 ms = 2 s and
    // leaves the loop as soon as the connection is back.
    for (int i = 0; i < 200 && !fwl::HidConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fwl::HidConnected());
    EXPECT_EQ(loader.BinDownload(nullptr, nullptr, 1, dir.File("fw.bin").c_str(), 0, 0, 0, 7, 0, 0, 0, 0, 0, 1, 0, 0,
                                 -1, 0, 1),
              0);
}

TEST_F(UsbTransfer, UnplugWhileIdleIsReportedOnce)
{
    ASSERT_EQ(Open(), 0);
    socket->Unplug();
    int error = 0;
    bool reported = false;
    for (int i = 0; i < 200 && !reported; ++i) {
        // HidPoll also returns true for an arrived report, so the error code has to be checked as
        // well to recognise the loss.
        if (fwl::HidPoll(&error) && error == 0xD00A)
            reported = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reported);
    EXPECT_FALSE(fwl::HidPoll(&error));  // once
    uint8_t frame[8] = {};
    // Reading the loss clears only the notice. Sending keeps failing with the same code as long as
    // the device is away.
    EXPECT_FALSE(fwl::HidSend(frame, 8, &error));
    EXPECT_EQ(error, 0xD00A);
    socket->Replug();
    for (int i = 0; i < 200 && !fwl::HidConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fwl::HidSend(frame, 8, &error));
}

// Repeats the fixture with a device whose application is running, so a download first has to get
// it into the boot loader.
class UsbApplicationStart : public UsbTransfer {
protected:
    bool StartsInApplication() const override { return true; }
};

TEST_F(UsbApplicationStart, WaitsForTheRestartedDeviceAndGoesOn)
{
    ASSERT_EQ(Open(), 0);
    C_SndHex loader(PROT_USB, 0, 0);
    // The first record puts four bytes, 12 34 56 78, at address 0x0010. Its bytes before the
    // checksum add up to 0x128; the low byte 0x28 negated gives the checksum D8. The second record
    // ends the file.
    WriteText(dir.File("fw.hex"), ":0400100012345678D8\n:00000001FF\n");
    EXPECT_EQ(
        loader.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0, 0, 0, 7, 0, 0, 1, 0, 0x77, -1, 0, 1), 0);
    // The message proves that the download went through the restart wait and did not find the boot
    // loader ready at once.
    EXPECT_NE(console.output.find(" .. Application StartFlg is detected .. "), std::string::npos);
    EXPECT_EQ(WithServer([](qzsim::BootLoaderServer& s) { return s.flash.Read(0x10, 4); }),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(loader.applStartFlag, 0);
}

TEST_F(UsbApplicationStart, DeviceThatDoesNotLeaveIsWaitedForBoundedly)
{
    // Shortened from 10000 ms to keep the test quick; TearDown puts the default back.
    fwl::ApplStartWaitMs = 300;
    WithServer([](qzsim::BootLoaderServer& s) {
        // Overrides the fixture's start state: the boot loader is already running, so no restart
        // follows the marker and the wait can end only by its time limit.
        s.SetApplicationRunning(false);
        s.SetFault({BootFault::RefuseStatus, 0x30FC, 0, 0, 0x11223344});  // the marker, but it stays
        return 0;
    });
    ASSERT_EQ(Open(), 0);
    C_SndHex loader(PROT_USB, 0, 0);
    WriteText(dir.File("fw.hex"), ":0400100012345678D8\n:00000001FF\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        loader.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0, 0, 0, 7, 0, 0, 1, 0, 0x77, -1, 0, 1), 0);
    // The download succeeded although the device never left, and the elapsed time shows that the
    // full 300 ms were waited first.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(UsbApplicationStart, DeviceThatNeverReturnsEndsWithTheUsbCode)
{
    fwl::UsbTimings t;
    t.reconnectApplStartMs = 5;
    t.reconnectLostMs = 5;
    t.readPollMs = 20;
    fwl::SetUsbTimings(t);
    qzsim::DevsimBootOptions away;
    away.restartAway = std::chrono::milliseconds(0);  // the restarted device is never seen again
    // Installs the boot loader again on the same model and server, now with the new options. This
    // happens before Open, so the library meets only the changed device.
    qzsim::InstallBootLoader(model, server, away);
    ASSERT_EQ(Open(), 0);
    C_SndHex loader(PROT_USB, 0, 0);
    WriteText(dir.File("fw.hex"), ":00000001FF\n");
    auto start = std::chrono::steady_clock::now();
    short code =
        loader.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0, 0, 0, 7, 0, 0, 1, 0, 0x77, -1, 0, 1);
    EXPECT_EQ(code, static_cast<short>(0xD00A));
    EXPECT_NE(console.output.find(" .. Application StartFlg is detected .. "), std::string::npos);
    // Twenty quiet attempts came first.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(loader.applStartFlag, 0);
}

}  // namespace
}  // namespace fwltest

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace fwltest {
namespace {

// The simulator program in boot-loader mode, reached over its HID socket.
TEST(UsbDevsimProgram, HexDownloadIntoTheBootLoaderOfQzDevsim)
{
    // The program folder: QZ_APP_DIR, else build/app beside this test's build/tests.
    const char* appDir = std::getenv("QZ_APP_DIR");
    const std::string program =
        (appDir ? std::filesystem::path(appDir)
                : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app") /
        "qz_devsim";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    TempDir dir;
    const std::string socketPath = dir.File("devsim.sock");
    std::vector<std::string> args = {program.c_str(), "--socket", socketPath, "--boot-loader"};
    // The pointers refer to the strings in args, so args must stay unchanged until the spawn is
    // done. The closing null pointer marks the end of the vector for posix_spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success. From here on the checks are
    // EXPECT and not ASSERT, so that a failure still reaches the kill and waitpid at the end.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    struct stat st {};
    // The socket file appears once the program has set it up; the wait is at most 500 * 10 ms = 5
    // s. If it never appears, opening the driver below fails the test.
    for (int i = 0; i < 500 && stat(socketPath.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("QZ_DEVSIM", socketPath.c_str(), 1);
    RecordingConsole console;
    EXPECT_EQ(C_SndHex::DrvInitUsb(kPattern), 0);
    C_SndHex loader(PROT_USB, 0, 0);
    WriteText(dir.File("fw.hex"), ":0400100012345678D8\n:00000001FF\n");
    EXPECT_EQ(loader.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0, 0, 0, 7, 0, 0, 1, 0, 0, -1, 0, 1),
              0);
    // The device's memory holds the record: read it back.
    EXPECT_EQ(loader.BinUpload(nullptr, nullptr, 1, dir.File("up.bin").c_str(), 0, 0, 0x10, 4, 0, 1, 0, 0, 1), 0);
    EXPECT_EQ(ReadFile(dir.File("up.bin")), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    C_SndHex::DrvCloseUsb();
    unsetenv("QZ_DEVSIM");
    // The driver is closed by now, so ending the program is not seen as a lost device. waitpid
    // then collects the child, which would otherwise remain as a zombie.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace fwltest
