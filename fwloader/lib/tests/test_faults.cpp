// Every fault of the boot loader ends its run with its code.
#include <gtest/gtest.h>

#include "../testsupport/SimFixture.h"

namespace fwltest {
namespace {

using devsim::BootFault;
using Faults = SimTransfer;

TEST_P(Faults, EachInjectedFaultEndsInItsCode) {
  const std::string hex = dir.File("fw.hex");
  WriteText(hex, ":0400100012345678D8\n:00000001FF\n");
  const std::string bin = dir.File("fw.bin");
  WriteFile(bin, RandomBytes(3000, 5));
  const std::string up = dir.File("up.bin");
  struct Case {
    const char* what;
    devsim::BootFaultPlan fault;
    int run;  // 0 HEX, 1 BIN, 2 upload
    short code;
  } cases[] = {
      {"silent device", {BootFault::Silence, 0x30F0, 0, 0, 0}, 0, 0x1003},
      {"silent in the data", {BootFault::Silence, 0x30F7, 3, 0, 0}, 1, 0x1003},
      {"silent upload", {BootFault::Silence, 0x30F9, 1, 0, 0}, 2, 0x1003},
      {"abort reason 13", {BootFault::Abort, 0x30F7, 2, 13, 0}, 1, 0x202D},
      {"abort reason 1", {BootFault::Abort, 0x30F1, 0, 1, 0}, 0, 0x2021},
      {"refused parameters", {BootFault::RefuseStatus, 0x30F0, 0, 0, 0x12}, 0, 0x2007},
      {"refused domain", {BootFault::RefuseStatus, 0x30F7, 0, 0, 0x12}, 1, 0x2006},
      {"wrong toggle", {BootFault::WrongToggle, 0x30F9, 2, 0, 0}, 2, 0x2006},
  };
  for (const Case& tc : cases) {
    server->SetFault(tc.fault);
    server->SetApplicationRunning(false);
    short code = tc.run == 0   ? Hex(hex)
                 : tc.run == 1 ? Bin(bin)
                               : Upload(up, 0, 0, 2000);
    EXPECT_EQ(code, tc.code) << tc.what;
    EXPECT_FALSE(sndHex->SequenceRunning()) << tc.what;
    // The object is ready for the next run.
    server->SetFault({});
    server->SetApplicationRunning(false);
    EXPECT_EQ(Hex(hex, 0, 1), 0) << tc.what;
  }
}

TEST_P(Faults, NoTimeOutWaitsUntilAKeyIsPressed) {
  sndHex = std::make_unique<C_SndHex>(GetParam().protocol, 1, GetParam().fast);
  EXPECT_EQ(fwl::TransferTimeout, 0u);
  const std::string hex = dir.File("fw.hex");
  WriteText(hex, ":00000001FF\n");
  server->SetFault({BootFault::Silence, 0, 0, 0, 0});
  console.keys = {'x'};
  EXPECT_EQ(Hex(hex), static_cast<short>(0x1003));
  EXPECT_TRUE(console.keys.empty());
}

TEST_P(Faults, StepModeRunsOneStepPerCall) {
  const std::string hex = dir.File("fw.hex");
  WriteText(hex, ":0400100012345678D8\n:00000001FF\n");
  int calls = 0;
  do {
    ASSERT_EQ(sndHex->HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0), 0);
    // Another sequence cannot start while this one runs.
    if (sndHex->SequenceRunning()) {
      EXPECT_EQ(sndHex->BinUpload(nullptr, nullptr, 1, dir.File("x").c_str(), 0, 0, 0, 1, 0, 1, 0, 0, 1),
                static_cast<short>(0x200B));
    }
    ++calls;
  } while (sndHex->SequenceRunning() && calls < 1000);
  EXPECT_FALSE(sndHex->SequenceRunning());
  EXPECT_GT(calls, 5);
  EXPECT_EQ(server->flash.Read(0x10, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

TEST_P(Faults, ObjectWithoutClientRunsNothing) {
  C_SndHex::DrvInitializedF = DRV_NONE;
  C_SndHex orphan(GetParam().protocol, 0, GetParam().fast);
  short error = 0;
  unsigned long count = 0;
  EXPECT_EQ(orphan.StatusBusy(&error, &count), 0);
  EXPECT_EQ(orphan.HexDownload(nullptr, nullptr, 1, "x", 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 1),
            static_cast<short>(0x8002));
}

INSTANTIATE_TEST_SUITE_P(Forms, Faults, ::testing::Values(kEightByteForm, kLargeForm), FormName);

}  // namespace
}  // namespace fwltest
