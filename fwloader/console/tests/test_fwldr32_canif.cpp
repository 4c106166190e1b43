// The built fwldr32 with the real CAN adapter libraries from the program folder, against the
// simulator program on its simulated CAN bus: canif_usb with its vendor-library stand-in, and
// canif_nt through the simulator's driver manager and dongle driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DriverChannel.h"
#include "DevsimProgram.h"
#include "IntelHex.h"
#include "SimTransport.h"
#include "TempDir.h"

namespace fwldr {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::Pattern;
using test::RunChild;
using test::TempDir;

class CanIfRun : public ::testing::Test {
protected:
    bool Serve(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {
            QZ_DEVSIM_PATH,           "--socket",        dir_.Path() + "hid.sock", "--boot-can",
            dir_.Path() + "can.sock", "--driver-socket", dir_.Path() + "drv.sock"};
        args.insert(args.end(), extra.begin(), extra.end());
        devsim_ = std::make_unique<fwltest::DevsimProgram>();
        return devsim_->Start(args, "QZ_DRIVER_SOCKET");
    }
    // fwldr32 at 1 Mbit/s, CANopen identifiers of node 1, over the USB CAN adapter ("(") or the
    // dongle on parallel port 1 ("$").
    ChildResult Run(const std::string& job, std::vector<std::string> args, std::vector<std::string> env = {},
                    const std::string& adapter = "(")
    {
        dir_.Write("job.DAT", header_ + job);
        args.insert(args.begin(), {"H:E", dir_.Path() + "job", ")"});
        if (!adapter.empty()) args.insert(args.begin() + 1, adapter);  // none: the ISA card
        ChildOptions options;
        options.extraEnv = std::move(env);
        options.extraEnv.push_back("QZ_DEVSIM_CAN=" + devsim_->Value("QZ_DEVSIM_CAN"));
        options.extraEnv.push_back("QZ_DRIVER_SOCKET=" + devsim_->Value("QZ_DRIVER_SOCKET"));
        options.input = "1\n";  // the parallel port, where it is asked
        return RunChild(FWLDR32_PATH, args, options);
    }
    static bool Has(const ChildResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

    TempDir dir_;
    std::string header_ = "B:8\nP:2\nK:1\n";  // the job's bit rate and identifiers
    std::unique_ptr<fwltest::DevsimProgram> devsim_;
};

TEST_F(CanIfRun, HexDownloadThenUploadOfTheSameMemoryThroughEachAdapter)
{
    ASSERT_TRUE(Serve());
    qzplatform::DriverChannel manager;
    ASSERT_EQ(manager.Connect(devsim_->Value("QZ_DRIVER_SOCKET")), 0);
    for (const std::string adapter : {"(", "$"}) {
        const std::vector<uint8_t> image = Pattern(1500, adapter == "(" ? 31 : 47);
        dir_.Write("fw.hex", fwltest::HexText(image, 0x1FC00));
        const ChildResult down =
            Run("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, {}, adapter);
        ASSERT_EQ(down.exitCode, 0) << adapter << "\n" << down.output;
        EXPECT_EQ(Has(down, "parallel interface for the CAN-dongle"), adapter == "$") << down.output;

        char count[16];
        std::snprintf(count, sizeof count, "%zx", image.size());
        const ChildResult up = Run("Z:7\nV:1\nL:1FC0:0000\nW:" + std::string(count) + "\n",
                                   {"%", "N:" + dir_.Path() + "up.bin"}, {}, adapter);
        ASSERT_EQ(up.exitCode, 0) << adapter << "\n" << up.output;
        const std::string file = dir_.Read("up.bin");
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image) << adapter;
        // The dongle's driver service was started for each run and stopped at its end.
        EXPECT_EQ(manager.Query("CANPLXNT"), qzplatform::ServiceReply::Stopped) << adapter;
    }
}

TEST_F(CanIfRun, BusFaultsAndMismatchesEndWithExitCodeOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> devsim;
        const char* adapter;
        const char* expected;  // in the output
    };
    const char* const busError = "\nERROR CAN-Class! ERROR on global CAN!\n";
    const Case cases[] = {
        {"the USB adapter is bus-off from the start", {"--can-fault", "bus-off"}, "(", busError},
        // The first request is on the bus, then the adapter leaves it before the answer comes: the
        // loader learns it while it waits for that answer.
        {"the USB adapter goes bus-off while the loader waits", {"--can-fault", "bus-off,after=1"}, "(", busError},
        {"the dongle's driver is bus-off from the start", {"--can-fault", "bus-off"}, "$", busError},
        {"the dongle's driver goes bus-off while the loader waits", {"--can-fault", "bus-off,after=1"}, "$", busError},
        {"the bus runs another bit rate", {"--can-bitrate", "500000"}, "(", "Timeout! No answer from module!"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Serve(c.devsim)) << c.what;
        dir_.Write("fw.hex", fwltest::HexText(Pattern(64, 3), 0x1FC00));
        const ChildResult r = Run("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, {}, c.adapter);
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
        EXPECT_TRUE(Has(r, c.expected)) << c.what << "\n" << r.output;
        devsim_.reset();
    }
}

TEST_F(CanIfRun, WithoutTheVendorLibraryTheAdapterLibraryDoesNotLoad)
{
    ASSERT_TRUE(Serve());
    namespace fs = std::filesystem;
    const fs::path lonely = fs::path(dir_.Path()) / "lonely";
    fs::create_directories(lonely);
    fs::copy_file(fs::path(FWLDR32_PATH).parent_path() / "canif_usb.so", lonely / "canif_usb.so");
    dir_.Write("fw.hex", fwltest::HexText(Pattern(64, 3), 0x1FC00));
    const ChildResult r =
        Run("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, {"QZ_CANIF_DIR=" + lonely.string()});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r, "ERROR CAN-Class! ERROR: Driver DLL not found!")) << r.output;
}

// The older system family: the dongle driven by port I/O through canif_lpt, here against the
// simulator's register-level dongle on its port model. Every port access is a socket round
// trip, so the images stay small.
class PortIoRun : public CanIfRun {
protected:
    bool ServePorts(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), {"--portio-model", dir_.Path() + "io.sock"});
        return Serve(extra);
    }
    ChildResult RunLpt(const std::string& job, std::vector<std::string> args)
    {
        return Run(job, std::move(args), {"QZ_CAN_FAMILY=9x", "QZ_PORTIO_MODEL=" + devsim_->Value("QZ_PORTIO_MODEL")},
                   "$");
    }
};

TEST_F(PortIoRun, HexDownloadThenUploadThroughTheDongleOnTheParallelPort)
{
    ASSERT_TRUE(ServePorts());
    const std::vector<uint8_t> image = Pattern(160, 59);
    dir_.Write("fw.hex", fwltest::HexText(image, 0x1FC00));
    const ChildResult down = RunLpt("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"});
    ASSERT_EQ(down.exitCode, 0) << down.output;
    const ChildResult up = RunLpt("Z:7\nV:1\nL:1FC0:0000\nW:a0\n", {"%", "N:" + dir_.Path() + "up.bin"});
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string file = dir_.Read("up.bin");
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image);
}

TEST_F(PortIoRun, HexDownloadThenUploadThroughTheIsaCard)
{
    ASSERT_TRUE(ServePorts({"--portio-card", "0x300"}));
    header_ = "B:8\nP:2\nK:1\nI:5\nX:300\n";
    const std::vector<uint8_t> image = Pattern(160, 61);
    dir_.Write("fw.hex", fwltest::HexText(image, 0x1FC00));
    const std::vector<std::string> env = {"QZ_CAN_FAMILY=9x", "QZ_PORTIO_MODEL=" + devsim_->Value("QZ_PORTIO_MODEL")};
    const ChildResult down = Run("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, env, "");
    ASSERT_EQ(down.exitCode, 0) << down.output;
    const ChildResult up = Run("Z:7\nV:1\nL:1FC0:0000\nW:a0\n", {"%", "N:" + dir_.Path() + "up.bin"}, env, "");
    ASSERT_EQ(up.exitCode, 0) << up.output;
    const std::string file = dir_.Read("up.bin");
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image);
}

TEST_F(PortIoRun, RefusalsAndFaultsEndWithExitCodeOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> devsim;
        const char* header;
        const char* expected;  // in the output
    };
    const Case cases[] = {
        // Baud index 7 has no timing of the dongle's own: the open is refused.
        {"refused baud index", {}, "B:7\nP:2\nK:1\n", "ERROR CAN-Class! "},
        {"no dongle on the port", {"--portio-dongle", "0"}, "B:8\nP:2\nK:1\n", "ERROR CAN-Class! "},
        // The library restarts a controller gone bus-off as it reports it; the frame sent meanwhile
        // is lost and the answer never comes.
        {"the dongle goes bus-off", {"--can-fault", "bus-off"}, "B:8\nP:2\nK:1\n", "Timeout! No answer from module!"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ServePorts(c.devsim)) << c.what;
        dir_.Write("fw.hex", fwltest::HexText(Pattern(32, 3), 0x1FC00));
        header_ = c.header;
        const ChildResult r = RunLpt("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"});
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
        EXPECT_TRUE(Has(r, c.expected)) << c.what << "\n" << r.output;
        devsim_.reset();
    }
}

TEST_F(PortIoRun, TheUsbAdapterIsRefusedInTheOlderFamily)
{
    ASSERT_TRUE(Serve());
    dir_.Write("fw.hex", fwltest::HexText(Pattern(32, 3), 0x1FC00));
    const ChildResult r =
        Run("Z:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"}, {"QZ_CAN_FAMILY=9x"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Has(r, "Peak Dongel don\xC2\xB4t work on Windows 9x")) << r.output;
}

}  // namespace
}  // namespace fwldr
