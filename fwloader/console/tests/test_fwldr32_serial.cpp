// The built fwldr32 as a child process over the serial link: the simulator's
// serial port with the boot loader on the other side of a pty, in both framings.
#include "ChildProcess.h"
#include "IntelHex.h"
#include "PtyServer.h"
#include "SimTransport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fwldr {
namespace {

using qz::sim::PtyServer;
using test::ChildOptions;
using test::ChildResult;
using test::Pattern;
using test::RunChild;
using test::TempDir;

class SerialRun : public ::testing::Test {
 protected:
  // Needed before Run, which reads the slave path from pty_. The fast flag sets answer form, block
  // size (1024 or 7) and framing together, since both ends of the link must agree on them. A
  // failed ASSERT here leaves only this helper, not the calling test.
  void Serve(bool fast) {
    devsim::BootLoaderServer::Options o;
    o.largeForm = fast;
    o.blockSize = fast ? 1024 : 7;
    device_ = std::make_unique<fwltest::LockedBootLoader>(o);
    pty_ = std::make_unique<PtyServer>(fast ? PtyServer::Framing::Fast : PtyServer::Framing::Normal, device_->Handler());
    ASSERT_EQ(pty_->Start(), 0);
  }
  void TearDown() override {
    if (pty_) pty_->Stop();
  }
  ChildResult Run(const std::string& script, const std::vector<std::string>& args) {
    dir_.Write("job.DAT", script);
    // The script is named without its extension, because the loader appends .DAT itself. The extra
    // arguments come after it.
    std::vector<std::string> all = {"H:E", "#", dir_.Path() + "job", ")"};
    all.insert(all.end(), args.begin(), args.end());
    ChildOptions options;
    options.extraEnv.push_back("QZ_COM1=" + pty_->SlavePath());
    return RunChild(FWLDR32_PATH, all, options);
  }
  static bool Has(const ChildResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

  TempDir dir_;
  // Declared before pty_ so that it is destroyed after it: the pty server works with a handler
  // taken from this object.
  std::unique_ptr<fwltest::LockedBootLoader> device_;
  std::unique_ptr<PtyServer> pty_;
};

TEST_F(SerialRun, HexDownloadIntoFlash) {
  Serve(false);
  // 3000 bytes from 0x1FC00 end at 0x207B7: 1024 lie below 0x20000 and 1976 above it, so the HEX
  // text has to carry a new upper address on the way.
  const std::vector<uint8_t> image = Pattern(3000, 7);
  dir_.Write("fw.hex", fwltest::HexText(image, 0x1FC00));
  const ChildResult r = Run("D:4\nC:1\nZ:1\nS:8000\nT:2\nA:0\nE:15\nV:1\n", {"N:" + dir_.Path() + "fw.hex"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  device_->With([&](devsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x1FC00, image.size()), image); });
  EXPECT_TRUE(Has(r, "COM-baudrate-selection: 4\nPort-number of the serial interface: 1\n")) << r.output;
  EXPECT_TRUE(Has(r, " * 1000H")) << r.output;  // the extended linear address record
}

TEST_F(SerialRun, FastUploadDumpsAndWritesTheFile) {
  Serve(true);
  const std::vector<uint8_t> image = Pattern(40, 9);
  device_->With([&](devsim::BootLoaderServer& s) { s.flash.Write(0x20010, image.data(), image.size()); });
  // W is hexadecimal, so 28 asks for the 40 bytes of the image, and 2000:0010 is the linear
  // address 0x20010. The "!" argument goes with the fast framing served above.
  const ChildResult r = Run("D:5\nC:1\nZ:7\nV:1\nL:2000:0010\nW:28\n", {"!", "N:" + dir_.Path() + "up.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string file = dir_.Read("up.bin");
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image);
  EXPECT_TRUE(Has(r, "\n2000:0010  ")) << r.output;
  // The bytes run from offset 0010 to 0037, so the dump needs a third row, which holds the last 8.
  EXPECT_TRUE(Has(r, "\n2000:0030  ")) << r.output;
}

TEST_F(SerialRun, DamagedAnswerEndsWithExitCodeOne) {
  Serve(false);
  dir_.Write("fw.hex", fwltest::HexText(Pattern(100, 3), 0x100));
  // Set before the child starts, so the fault is already waiting when the first answers go out.
  pty_->InjectFault(PtyServer::Fault::BadSum);
  const ChildResult r = Run("D:4\nC:1\nZ:3\nV:1\n", {"N:" + dir_.Path() + "fw.hex"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(Has(r, "\nError module CSDOMAST. ERROR: Abort command sent to the module\nPlease press any key!\n"))
      << r.output;
}

TEST_F(SerialRun, MissingPortIsReported) {
  Serve(false);
  // The script is empty on purpose: speed and port come from the D and C arguments. RunChild is
  // called directly because Run would pass the working port 1 and switch to English.
  dir_.Write("job.DAT", "");
  ChildOptions options;
  options.extraEnv.push_back("QZ_COM3=" + dir_.Path() + "no-such-tty");
  const ChildResult r = RunChild(FWLDR32_PATH, {"H:D", "#", dir_.Path() + "job", ")", "D:1", "C:3"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r, "Fehler V24-Treiber! V24 Schnittstelle nicht vorhanden!\nBitte Taste druecken\n")) << r.output;
}

}  // namespace
}  // namespace fwldr
