// The built fwldr32 as a child process over the serial link (the simulator's
// serial port on a pty, both framings), over Ethernet (ICMP echo in a private
// network) and over CAN (the simulated bus behind the test adapter library).
#include "CanBusServer.h"
#include "ChildProcess.h"
#include "IcmpResponder.h"
#include "IntelHex.h"
#include "PrivateNetwork.h"
#include "PtyServer.h"
#include "SimTransport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>

#include <filesystem>
#include <future>
#include <memory>

namespace fwldr {
namespace {

using qzsim::PtyServer;
using test::ChildOptions;
using test::ChildResult;
using test::Pattern;
using test::RunChild;
using test::TempDir;

// Puts a simulated boot loader behind a pty and runs fwldr32 against it as a separate process.
// Serve has to come before Run, because Run hands the slave path of pty_ to the child as QZ_COM1.
// Tests then judge a run by its exit code and printed text, and by the simulator's own memory read
// through device_.
class SerialRun : public ::testing::Test {
protected:
    // Switches framing and block form together: fast pairs Fast framing with the large form and
    // 1024-byte blocks, otherwise Normal framing goes with the small form and 7-byte blocks. A
    // failed ASSERT in here leaves just this helper, not the calling test.
    void Serve(bool fast)
    {
        qzsim::BootLoaderServer::Options o;
        o.largeForm = fast;
        o.blockSize = fast ? 1024 : 7;
        device_ = std::make_unique<fwltest::LockedBootLoader>(o);
        pty_ = std::make_unique<PtyServer>(fast ? PtyServer::Framing::Fast : PtyServer::Framing::Normal,
                                           device_->Handler());
        ASSERT_EQ(pty_->Start(), 0);
    }
    void TearDown() override
    {
        // Stops the server while device_, whose handler it was given, still exists. The check
        // covers a test that ended before pty_ was created.
        if (pty_) pty_->Stop();
    }
    // Stores the script as job.DAT but passes the path without its extension. The test's own
    // arguments follow the ")". Options are taken by value, so a caller's set does not collect a
    // second QZ_COM1 when it is reused.
    ChildResult Run(const std::string& script, const std::vector<std::string>& args, ChildOptions options = {})
    {
        dir_.Write("job.DAT", script);
        std::vector<std::string> all = {"H:E", "#", dir_.Path() + "job", ")"};
        all.insert(all.end(), args.begin(), args.end());
        options.extraEnv.push_back("QZ_COM1=" + pty_->SlavePath());
        return RunChild(FWLDR32_PATH, all, options);
    }
    static bool Has(const ChildResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

    TempDir dir_;
    std::unique_ptr<fwltest::LockedBootLoader> device_;
    std::unique_ptr<PtyServer> pty_;
};

TEST_F(SerialRun, HexDownloadIntoFlash)
{
    Serve(false);
    const std::vector<uint8_t> image = Pattern(3000, 7);
    dir_.Write("fw.hex", fwltest::HexText(image, 0x1FC00));
    // The image starts at 0x1FC00 and its 3000 bytes end before 0x207B8, so after the first 1024
    // bytes the download crosses the 64 KiB boundary at 0x20000.
    const ChildResult r = Run("D:4\nC:1\nZ:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Compares the simulator's flash directly, so a loader that merely reports success does not
    // pass.
    device_->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x1FC00, image.size()), image); });
    EXPECT_TRUE(Has(r, "COM-baudrate-selection: 4\nPort-number of the serial interface: 1\n")) << r.output;
    EXPECT_TRUE(Has(r, " * 1000H")) << r.output;  // the extended linear address record
}

TEST_F(SerialRun, FastUploadDumpsAndWritesTheFile)
{
    Serve(true);
    const std::vector<uint8_t> image = Pattern(40, 9);
    device_->With([&](qzsim::BootLoaderServer& s) { s.flash.Write(0x20010, image.data(), image.size()); });
    // The address is segment and offset in hex: 2000:0010 is 0x2000 * 16 + 0x10 = 0x20010, where
    // the pattern was placed. The length is hex too: 28 is 40 bytes.
    const ChildResult r = Run("D:5\nC:1\nZ:7\nV:1\nL:2000:0010\nW:28\n", {"!", "N:" + dir_.Path() + "up.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string file = dir_.Read("up.bin");
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image);
    EXPECT_TRUE(Has(r, "\n2000:0010  ")) << r.output;
    // Forty bytes from offset 0010 end at 0037, so a dump line at 0030 shows that the listing went
    // on to the last bytes.
    EXPECT_TRUE(Has(r, "\n2000:0030  ")) << r.output;
}

TEST_F(SerialRun, DamagedAnswerEndsWithExitCodeOne)
{
    Serve(false);
    dir_.Write("fw.hex", fwltest::HexText(Pattern(100, 3), 0x100));
    // Armed before the child starts, so the fault is already waiting when the first answer goes
    // out.
    pty_->InjectFault(PtyServer::Fault::BadSum);
    const ChildResult r = Run("D:4\nC:1\nZ:3\nV:1\n", {"N:" + dir_.Path() + "fw.hex"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r, "\nError module CSDOMAST. ERROR: Abort command sent to the module\nPlease press any key!\n"))
        << r.output;
}

// A run killed in the middle of a transfer never restores the port; the next run at the same rate
// on the same pty must get its line all the same, and load.
TEST_F(SerialRun, RunAfterAKilledRunLoads)
{
    Serve(false);
    const std::vector<uint8_t> image = Pattern(2000, 14);
    dir_.Write("fw.hex", fwltest::HexText(image, 0x8000));
    const std::string job = "D:4\nC:1\nZ:3\nV:1\n";

    // At the third frame of the HEX data the device falls silent and the first run is killed.
    std::promise<int> started;
    // The frame callback may run before RunChild has reported the process id. Waiting on the
    // future makes either order work, and kill never gets an unset id.
    std::shared_future<int> pid = started.get_future().share();
    unsigned frames = 0;
    bool killed = false;
    device_->With([&](qzsim::BootLoaderServer& s) {
        s.onFrame = [&](uint16_t index) {
            // Frames for other indexes return before the counter moves. Comparing for equality
            // makes the kill happen once, at the third matching frame, even if more follow.
            if (index != 0x30F1 || ++frames != 3) return;
            qzsim::BootFaultPlan silence;
            silence.kind = qzsim::BootFault::Silence;
            // Silence is set before the kill, so the device is already mute when the process dies
            // in the middle of its transfer.
            s.SetFault(silence);
            killed = kill(pid.get(), SIGKILL) == 0;
        };
    });
    ChildOptions options;
    options.started = [&](int p) { started.set_value(p); };
    const ChildResult first = Run(job, {"N:" + dir_.Path() + "fw.hex"}, options);
    device_->With([&](qzsim::BootLoaderServer& s) {
        // The callback holds references to locals of this test, while device_ lives on until the
        // fixture is destroyed, so it is removed here. Clearing the fault as well lets the second
        // run get answers again.
        s.onFrame = nullptr;
        s.SetFault({});
    });
    // Checked first, so that the -1 below can be put down to the signal and not to a child that
    // failed by itself.
    ASSERT_TRUE(killed) << first.output;
    EXPECT_EQ(first.exitCode, -1) << first.output;

    const ChildResult second = Run(job, {"N:" + dir_.Path() + "fw.hex"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    device_->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.ram.Read(0x8000, image.size()), image); });
}

// Started with its standard output closed (`>&-`), the loader opens it on /dev/null first:
// otherwise the serial port becomes descriptor 1, and what the loader prints goes out on the line
// to the device between its frames.
TEST_F(SerialRun, DownloadWithStandardOutputClosedSendsOnlyFrames)
{
    Serve(false);
    const std::vector<uint8_t> image = Pattern(600, 15);
    dir_.Write("fw.hex", fwltest::HexText(image, 0x4000));
    ChildOptions options;
    options.input = "";  // the input stays open (at its end)
    options.closed = {STDOUT_FILENO};
    const ChildResult r = Run("D:4\nC:1\nZ:3\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Text printed onto the serial line would reach the server as bytes outside a valid frame, so
    // this count has to stay zero even when the download itself succeeds.
    EXPECT_EQ(pty_->BadFramesSeen(), 0u);
    device_->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.ram.Read(0x4000, image.size()), image); });
}

TEST_F(SerialRun, MissingPortIsReported)
{
    Serve(false);
    dir_.Write("job.DAT", "");
    ChildOptions options;
    // Run is bypassed because it forces H:E and QZ_COM1. Here C:3 selects the port whose path was
    // never created in the temporary directory, and H:D makes the expected message German.
    options.extraEnv.push_back("QZ_COM3=" + dir_.Path() + "no-such-tty");
    const ChildResult r = RunChild(FWLDR32_PATH, {"H:D", "#", dir_.Path() + "job", ")", "D:1", "C:3"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r, "Fehler V24-Treiber! V24 Schnittstelle nicht vorhanden!\nBitte Taste druecken\n")) << r.output;
}

// ---- Ethernet ---------------------------------------------------------------

constexpr const char* kDeviceAddress = "10.77.0.9";

class EthernetRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = qzsim::EnterPrivateNetwork(kDeviceAddress);
        // A skip in SetUp keeps the test body from running, but TearDown is still called, which is
        // why it checks responder_ for null.
        if (!why.empty()) GTEST_SKIP() << "needs a private network namespace (runs as root in CI): " << why;
        qzsim::BootLoaderServer::Options o;
        o.largeForm = true;
        o.blockSize = 1024;
        device_ = std::make_unique<fwltest::LockedBootLoader>(o);
        responder_ = std::make_unique<qzsim::IcmpResponder>(inet_addr(kDeviceAddress), device_->Handler());
        ASSERT_EQ(responder_->Start(), 0);
    }
    void TearDown() override
    {
        if (responder_) responder_->Stop();
    }
    TempDir dir_;
    std::unique_ptr<fwltest::LockedBootLoader> device_;
    std::unique_ptr<qzsim::IcmpResponder> responder_;
};

TEST_F(EthernetRun, BinaryDownloadIntoRam)
{
    const std::vector<uint8_t> image = Pattern(5000, 5);
    dir_.Write("img.bin", std::string(image.begin(), image.end()));
    // 3000:0000 is 0x3000 * 16 = 0x30000, the RAM address compared after the run.
    dir_.Write("job.DAT", std::string("Y:") + kDeviceAddress + "\nZ:6\nV:1\nL:3000:0000\n");
    const ChildResult r =
        RunChild(FWLDR32_PATH, {"H:E", "&", dir_.Path() + "job", ")", "N:" + dir_.Path() + "img.bin"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    device_->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.ram.Read(0x30000, image.size()), image); });
    // Progress counts bytes sent, in hex. With 1024-byte blocks, 5000 bytes give four full blocks,
    // shown as 400 to 1000, and a remainder of 904.
    EXPECT_NE(r.output.find(" *   400 *   800 *   c00 *  1000"), std::string::npos) << r.output;
}

TEST_F(EthernetRun, UploadOverTheOtherSign)
{
    const std::vector<uint8_t> image = Pattern(3000, 12);
    device_->With([&](qzsim::BootLoaderServer& s) { s.flash.Write(0x8000, image.data(), image.size()); });
    // 0800:0000 is 0x8000, and bb8 is 3000 in hex, the size of the image.
    dir_.Write("job.DAT", std::string("Y:") + kDeviceAddress + "\nZ:7\nV:1\nL:0800:0000\nW:bb8\n");
    const ChildResult r =
        RunChild(FWLDR32_PATH, {"H:E", "@", "%", dir_.Path() + "job", ")", "N:" + dir_.Path() + "up.bin"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string file = dir_.Read("up.bin");
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image);
    // Unlike the download, the upload shows the offset at which each block starts, so 3000 bytes
    // print 0, 400 and 800.
    EXPECT_NE(r.output.find(" *     0 *   400 *   800"), std::string::npos) << r.output;
}

// ---- CAN --------------------------------------------------------------------

class CanRun : public ::testing::Test {
protected:
    // The two identifiers must match what the loader derives from its scheme and node number, or
    // the two sides do not hear each other.
    void Serve(uint16_t requestId, uint16_t responseId)
    {
        qzsim::BootLoaderServer::Options o;
        o.largeForm = false;
        o.blockSize = 7;
        device_ = std::make_unique<fwltest::LockedBootLoader>(o);
        bus_ =
            std::make_unique<qzsim::CanBusServer>(dir_.Path() + "can.sock", requestId, responseId, device_->Handler());
        ASSERT_EQ(bus_->Start(), 0);
    }
    void TearDown() override
    {
        if (bus_) bus_->Stop();
    }
    // The typed text becomes the child's standard input. When it is empty, the job script has to
    // settle everything the loader would otherwise ask.
    ChildResult Run(const std::string& script, std::vector<std::string> args, const std::string& typed = "")
    {
        dir_.Write("job.DAT", script);
        args.insert(args.begin(), {"H:E", "(", dir_.Path() + "job", ")"});
        ChildOptions options;
        options.input = typed;
        options.extraEnv.push_back("QZ_DEVSIM_CAN=" + dir_.Path() + "can.sock");
        options.extraEnv.push_back(std::string("QZ_CANIF_DIR=") + QZ_CANSIM_DIR + "/full");
        return RunChild(FWLDR32_PATH, args, options);
    }
    TempDir dir_;
    std::unique_ptr<fwltest::LockedBootLoader> device_;
    std::unique_ptr<qzsim::CanBusServer> bus_;
};

TEST_F(CanRun, HexDownloadWithCanOpenIdentifiers)
{
    // CANopen gives node 5 the request identifier 0x605 and the response identifier 0x585. The
    // last number typed below must therefore be 5.
    Serve(0x600 + 5, 0x580 + 5);
    const std::vector<uint8_t> image = Pattern(600, 8);
    dir_.Write("fw.hex", fwltest::HexText(image, 0x4000));
    // Baud id, identifier scheme and node id typed at their prompts.
    const ChildResult r = Run("Z:3\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, "6\n2\n5\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    device_->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.ram.Read(0x4000, image.size()), image); });
    EXPECT_NE(r.output.find("ID selection. DURMAKO(1) or CANOPEN(2): "), std::string::npos);
}

TEST_F(CanRun, UploadWithTheAlternativeIdentifiers)
{
    // For node 3 these come to 0x11F and 0x31A, matching P:1 and K:3 in the script.
    Serve(0x107 + 8 * 3, 0x302 + 8 * 3);
    const std::vector<uint8_t> image = Pattern(30, 6);
    device_->With([&](qzsim::BootLoaderServer& s) { s.flash.Write(0x100, image.data(), image.size()); });
    // 0010:0000 is address 0x100, and 1e is 30 bytes.
    const ChildResult r = Run("B:4\nP:1\nK:3\nZ:7\nV:1\nL:0010:0000\nW:1e\n", {"%", "N:" + dir_.Path() + "up.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string file = dir_.Read("up.bin");
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image);
    EXPECT_NE(r.output.find("ID selection: DURMAKO\nKonfigurierte Knotennummer: 3\n"), std::string::npos) << r.output;
}

TEST_F(CanRun, AdapterThatDoesNotOpenEndsBeforeTheSchemeQuestion)
{
    Serve(0x600 + 5, 0x580 + 5);
    // The script gives a baud id but neither scheme nor node, so a loader that got past opening
    // the adapter would have to ask. The absence of "ID selection" in the output therefore shows
    // that it stopped earlier.
    dir_.Write("job.DAT", "B:4\nZ:7\n");
    ChildOptions options;
    options.extraEnv.push_back("QZ_DEVSIM_CAN=" + dir_.Path() + "can.sock");
    // Run always selects the "full" adapter library, so this test builds its own environment to
    // pick the one whose open fails.
    options.extraEnv.push_back(std::string("QZ_CANIF_DIR=") + QZ_CANSIM_DIR + "/open_fails");
    const ChildResult r = RunChild(FWLDR32_PATH, {"H:E", "(", dir_.Path() + "job"}, options);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("\nERROR CAN-Class! "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ID selection"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Please press any key!\n"), std::string::npos);
}

}  // namespace
}  // namespace fwldr
