// BIN uploads end to end against the simulated boot loader.
#include <gtest/gtest.h>

#include <filesystem>

#include "../testsupport/SimFixture.h"

namespace fwltest {
namespace {

using BinUpload = SimTransfer;

TEST_P(BinUpload, FileEqualsDeviceMemory) {
  for (size_t size : {size_t(3), size_t(7), size_t(62), size_t(1024), size_t(5000)}) {
    std::vector<uint8_t> memory = RandomBytes(size, static_cast<uint32_t>(size));
    server->flash.Write(0x15000, memory.data(), memory.size());
    const std::string file = dir.File("up");
    EXPECT_EQ(Upload(file, 0x1000, 0x5000, size), 0) << size;
    EXPECT_EQ(ReadFile(file + ".BIN"), memory) << size;
  }
}

TEST_P(BinUpload, ObjectsOfARun) {
  EXPECT_EQ(sndHex->BinUpload(nullptr, nullptr, 1, dir.File("u.bin").c_str(), 5, 0x1000, 0x5000, 16, 1, 1, 1, 0, 1), 0);
  ASSERT_EQ(Objects(), (std::vector<uint16_t>{0x30F8, 0x30FB, 0x30F5, 0x30F6, 0x30F9}));
  EXPECT_EQ(server->writes[0].data, (std::vector<uint8_t>{0x59, 0, 0, 0}));
  EXPECT_EQ(server->writes[1].data, (std::vector<uint8_t>{5, 0}));  // two bytes only
  EXPECT_EQ(server->writes[3].data, (std::vector<uint8_t>{0x00, 0x50, 0x00, 0x10}));
}

TEST_P(BinUpload, ShortWriteEndsWithTheFileError) {
  std::vector<uint8_t> memory = RandomBytes(10000, 4);
  server->flash.Write(0, memory.data(), memory.size());
  // A target that takes no byte: every write to it fails.
  const std::string full = dir.File("full.bin");
  std::filesystem::create_symlink("/dev/full", full);
  EXPECT_EQ(Upload(full, 0, 0, memory.size()), static_cast<short>(0x1002));
  EXPECT_EQ(Upload(full, 0, 0, 10), static_cast<short>(0x1002));  // fails only when flushed
  EXPECT_FALSE(sndHex->SequenceRunning());
}

TEST_P(BinUpload, TargetThatCannotBeCreated) {
  EXPECT_EQ(Upload(dir.File("no/such/folder/u.bin"), 0, 0, 10), static_cast<short>(0x1002));
  EXPECT_EQ(server->frames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, BinUpload, ::testing::Values(kEightByteForm, kLargeForm), FormName);

}  // namespace
}  // namespace fwltest
