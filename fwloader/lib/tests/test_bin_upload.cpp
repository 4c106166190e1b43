// BIN uploads end to end against the simulated boot loader.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "../testsupport/SimFixture.h"

namespace fwltest {
namespace {

using BinUpload = SimTransfer;

TEST_P(BinUpload, FileEqualsDeviceMemory)
{
    for (size_t size : {size_t(3), size_t(7), size_t(62), size_t(1024), size_t(5000)}) {
        std::vector<uint8_t> memory = RandomBytes(size, static_cast<uint32_t>(size));
        server->flash.Write(0x15000, memory.data(), memory.size());
        const std::string file = dir.File("up");
        EXPECT_EQ(Upload(file, 0x1000, 0x5000, size), 0) << size;
        EXPECT_EQ(ReadFile(file + ".BIN"), memory) << size;
    }
}

TEST_P(BinUpload, ObjectsOfARun)
{
    EXPECT_EQ(sndHex->BinUpload(nullptr, nullptr, 1, dir.File("u.bin").c_str(), 5, 0x1000, 0x5000, 16, 1, 1, 1, 0, 1),
              0);
    ASSERT_EQ(Objects(), (std::vector<uint16_t>{0x30F8, 0x30FB, 0x30F5, 0x30F6, 0x30F9}));
    EXPECT_EQ(server->writes[0].data, (std::vector<uint8_t>{0x59, 0, 0, 0}));
    EXPECT_EQ(server->writes[1].data, (std::vector<uint8_t>{5, 0}));  // two bytes only
    EXPECT_EQ(server->writes[3].data, (std::vector<uint8_t>{0x00, 0x50, 0x00, 0x10}));
}

TEST_P(BinUpload, ShortWriteEndsWithTheFileError)
{
    std::vector<uint8_t> memory = RandomBytes(10000, 4);
    server->flash.Write(0, memory.data(), memory.size());
    // A file system that takes only a few bytes (the file size limit stands in for a full disk).
    const std::string full = dir.File("full.bin");
    WriteFile(full, {1, 2, 3});
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const short code = Upload(full, 0, 0, memory.size());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(code, static_cast<short>(0x1002));
    EXPECT_FALSE(sndHex->SequenceRunning());
    EXPECT_EQ(ReadFile(full), (std::vector<uint8_t>{1, 2, 3}));
}

// The upload writes a file of its own beside the target and puts it in the target's place at the
// end: whatever is done to the target while the memory comes in (rewritten, cut, removed), the
// target then holds the device's memory.
TEST_P(BinUpload, TargetChangedWhileTheMemoryComesInEndsAsTheMemory)
{
    const std::vector<uint8_t> memory = RandomBytes(5000, 10);
    server->flash.Write(0, memory.data(), memory.size());
    const std::string target = dir.File("up.bin");
    const std::function<void()> changes[] = {
        [&] { WriteFile(target, RandomBytes(8000, 11)); },
        [&] { WriteFile(target, {}); },
        [&] { std::filesystem::remove(target); },
    };
    for (const std::function<void()>& change : changes) {
        WriteFile(target, RandomBytes(25, 1));
        unsigned frames = 0;
        server->onFrame = [&](uint16_t index) {
            if (index == 0x30F9 && ++frames == 2) change();
        };
        EXPECT_EQ(Upload(target, 0, 0, memory.size()), 0);
        server->onFrame = nullptr;
        EXPECT_GT(frames, 2u) << "the memory came in one frame";
        EXPECT_EQ(ReadFile(target), memory);
    }
}

// The upload's file replaces the target only when the whole upload has succeeded.
TEST_P(BinUpload, FailedUploadLeavesTheTargetByteForByte)
{
    using qzsim::BootFault;
    const std::vector<uint8_t> memory = RandomBytes(2000, 9);
    server->flash.Write(0, memory.data(), memory.size());
    const std::string target = dir.File("FldVersion.bin");
    const std::vector<uint8_t> old = RandomBytes(25, 1);
    const qzsim::BootFaultPlan faults[] = {
        {BootFault::Silence, 0x30F9, 2, 0, 0},         {BootFault::Abort, 0x30F9, 1, 13, 0},
        {BootFault::RefuseStatus, 0x30F8, 0, 0, 0x12}, {BootFault::WrongToggle, 0x30F9, 2, 0, 0},
        {BootFault::Unplug, 0x30F9, 1, 0, 0},          {BootFault::Silence, 0x30F6, 0, 0, 0},
    };
    for (const qzsim::BootFaultPlan& fault : faults) {
        WriteFile(target, old);
        server->SetFault(fault);
        EXPECT_NE(Upload(target, 0, 0, memory.size()), 0) << int(fault.kind);
        EXPECT_EQ(ReadFile(target), old) << int(fault.kind);
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << int(fault.kind);
        server->SetFault({});
    }
    EXPECT_EQ(Upload(target, 0, 0, memory.size()), 0);
    EXPECT_EQ(ReadFile(target), memory);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_P(BinUpload, TargetThatCannotBeCreated)
{
    EXPECT_EQ(Upload(dir.File("no/such/folder/u.bin"), 0, 0, 10), static_cast<short>(0x1002));
    EXPECT_EQ(server->frames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, BinUpload, ::testing::Values(kEightByteForm, kLargeForm), FormName);

}  // namespace
}  // namespace fwltest
