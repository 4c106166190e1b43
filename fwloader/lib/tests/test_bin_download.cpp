// BIN downloads end to end against the simulated boot loader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "../testsupport/SimFixture.h"

namespace fwltest {
namespace {

using BinDownload = SimTransfer;

std::vector<uint8_t> WithRun(size_t before, size_t run, size_t after)
{
    std::vector<uint8_t> image = RandomBytes(before, 1);
    image.insert(image.end(), run, 0xFF);
    std::vector<uint8_t> tail = RandomBytes(after, 2);
    image.insert(image.end(), tail.begin(), tail.end());
    return image;
}

TEST_P(BinDownload, BlocksSplitAtRunsOf256ErasedBytesNot255)
{
    const std::string file = dir.File("img.bin");
    WriteFile(file, WithRun(1000, 255, 1000));
    EXPECT_EQ(Bin(file), 0);
    ASSERT_EQ(server->binBlocks.size(), 1u);
    EXPECT_EQ(server->binBlocks[0].length, 2255u);

    server->binBlocks.clear();
    server->flash.Erase();
    std::vector<uint8_t> image = WithRun(1000, 256, 1000);
    WriteFile(file, image);
    EXPECT_EQ(Bin(file, 0x1000, 0x0004), 0);
    ASSERT_EQ(server->binBlocks.size(), 2u);
    EXPECT_EQ(server->binBlocks[0].address, 0x10004u);
    EXPECT_EQ(server->binBlocks[0].length, 1000u);
    EXPECT_EQ(server->binBlocks[1].address, 0x10004u + 1256);
    EXPECT_EQ(server->binBlocks[1].length, 1000u);
    EXPECT_EQ(server->flash.Read(0x10004, image.size()), image);
    EXPECT_EQ(server->flash.BytesWritten(), 2000u);  // the run itself was not sent
}

TEST_P(BinDownload, MemoryEqualsALargeImageAcrossChunksAndMegabytes)
{
    std::vector<uint8_t> image = RandomBytes(300000, 3);
    std::fill(image.begin() + 40000, image.begin() + 50000, 0xFF);  // a gap
    std::fill(image.end() - 700, image.end(), 0xFF);                // erased tail, not sent
    const std::string file = dir.File("big.bin");
    WriteFile(file, image);
    // Segment 0xF000: the image starts at 0xF0000 and crosses into the second megabyte.
    EXPECT_EQ(Bin(file, 0xF000, 0, 0, 1, -1, 0, 2), 0);
    EXPECT_EQ(server->flash.Read((2u << 20) + 0xF0000, image.size()), image);
    // Blocks in the second megabyte announce it with the slot (mbSlot + 1).
    bool sawSlot = false;
    for (size_t i = 0; i < server->writes.size(); ++i)
        if (server->writes[i].index == 0x30FB && server->writes[i].data[0] == 3) sawSlot = true;
    EXPECT_TRUE(sawSlot);
    // Every block but the last has bit 6 set; the last carries stay-in-loader (1 here).
    for (const auto& b : server->binBlocks) EXPECT_TRUE(b.flags & 0x40);
    // No block spans a chunk boundary.
    for (const auto& b : server->binBlocks) {
        uint32_t start = b.address - ((2u << 20) + 0xF0000);
        EXPECT_EQ(start / 32768, (start + b.length - 1) / 32768);
    }
}

TEST_P(BinDownload, ObjectOrderAndBlockParameters)
{
    const std::string file = dir.File("FW");
    WriteFile(file + ".BIN", WithRun(100, 300, 100));
    EXPECT_EQ(Bin(file, 0, 0, 0, 0, -1, 0, 0, 0x11223300), 0);
    EXPECT_EQ(Objects(),
              (std::vector<uint16_t>{0x30FC, 0x30F4, 0x30F5, 0x30F6, 0x30F7, 0x30F4, 0x30F5, 0x30F6, 0x30F7}));
    EXPECT_EQ(server->writes[1].data, (std::vector<uint8_t>{0x40, 0x82, 0, 15}));  // first block: caller's sectors
    EXPECT_EQ(server->writes[5].data, (std::vector<uint8_t>{0x00, 0x82, 3, 2}));   // last block, leave the loader
    EXPECT_NE(console.output.find("\r\nDevice connected ...."), std::string::npos);
    EXPECT_TRUE(server->ApplicationRunning());
}

TEST_P(BinDownload, WholeChunksForRamAndWindows)
{
    std::vector<uint8_t> image = WithRun(100, 1000, 100);
    const std::string file = dir.File("ram.bin");
    WriteFile(file, image);
    EXPECT_EQ(Bin(file, 0x2000, 0, 1, 1), 0);
    ASSERT_EQ(server->binBlocks.size(), 1u);
    EXPECT_EQ(server->ram.Read(0x20000, image.size()), image);  // 0xFF run sent as data

    server->binBlocks.clear();
    EXPECT_EQ(Bin(file, 0x3000, 0, 0, 1, 50, 600), 0);
    ASSERT_EQ(server->binBlocks.size(), 1u);
    EXPECT_EQ(server->binBlocks[0].length, 600u);
    EXPECT_EQ(server->flash.Read(0x30000, 600), std::vector<uint8_t>(image.begin() + 50, image.begin() + 650));

    server->binBlocks.clear();
    EXPECT_EQ(Bin(file, 0, 0, 0, 1, 100000, 10), 0);  // window behind the end: one empty block
    ASSERT_EQ(server->binBlocks.size(), 1u);
    EXPECT_EQ(server->binBlocks[0].length, 0u);
}

// A reading window of a file that is changed while it is sent (the device changes it at the first
// frame of the first block, when the first chunk has gone into a block): the window goes out as it
// was read before sending, whether the file was cut or rewritten with other bytes.
TEST_P(BinDownload, WindowChangedWhileSentGoesOutAsItWasRead)
{
    const std::string file = dir.File("w.bin");
    const std::vector<uint8_t> image = RandomBytes(81920, 5);
    const std::function<bool()> changes[] = {
        [&] { return truncate(file.c_str(), 4096 + 32768 + 8192) == 0; },
        [&] {
            WriteFile(file, RandomBytes(image.size(), 6));
            return true;
        },
    };
    for (const std::function<bool()>& change : changes) {
        WriteFile(file, image);
        server->flash.Erase();
        server->binBlocks.clear();
        unsigned frames = 0;
        bool changed = false;
        server->onFrame = [&](uint16_t index) {
            if (index == 0x30F7 && ++frames == 1) changed = change();
        };
        // 48 KiB from 4 KiB on: two chunks.
        EXPECT_EQ(Bin(file, 0x2000, 0, 0, 0, 4096, 49152), 0);
        server->onFrame = nullptr;
        EXPECT_TRUE(changed);
        ASSERT_EQ(server->binBlocks.size(), 2u);
        EXPECT_FALSE(server->binBlocks[1].flags & 0x40) << "the second block was not taken as the last";
        EXPECT_TRUE(server->flash.Read(0x20000, 49152) ==
                    std::vector<uint8_t>(image.begin() + 4096, image.begin() + 4096 + 49152))
            << "the memory does not hold the window";
    }
}

// A file that reads shorter than the length it has (a file of the kernel's attribute folder tells
// a page, and holds a few bytes) is not sent: there is no whole image to send.
TEST_P(BinDownload, FileThatReadsShortOfItsLengthSendsNothing)
{
    const std::string attribute = "/sys/devices/system/cpu/online";
    struct stat st {};
    if (stat(attribute.c_str(), &st) != 0 || st.st_size < 64) GTEST_SKIP() << attribute << " is no file of a page";
    const std::string file = dir.File("online.bin");
    ASSERT_EQ(symlink(attribute.c_str(), file.c_str()), 0);
    EXPECT_EQ(Bin(file), static_cast<short>(0x1002));
    EXPECT_EQ(server->frames, 0u);
    EXPECT_FALSE(sndHex->SequenceRunning());
}

TEST_P(BinDownload, AllErasedImageSendsOneByte)
{
    const std::string file = dir.File("ff.bin");
    WriteFile(file, std::vector<uint8_t>(40000, 0xFF));
    EXPECT_EQ(Bin(file, 0, 0, 0, 0), 0);
    ASSERT_EQ(server->binBlocks.size(), 1u);
    EXPECT_EQ(server->binBlocks[0].length, 1u);
    EXPECT_EQ(server->binBlocks[0].address, 32768u);
    EXPECT_FALSE(server->binBlocks[0].flags & 0x40);
}

TEST_P(BinDownload, EmptyOrMissingFileSendsNothing)
{
    WriteFile(dir.File("empty.bin"), {});
    EXPECT_EQ(Bin(dir.File("empty.bin")), static_cast<short>(0x1001));
    EXPECT_EQ(Bin(dir.File("missing.bin")), static_cast<short>(0x1001));
    EXPECT_EQ(server->frames, 0u);
}

// Blocks are placed with 32-bit linear addresses: an image that would run past them (and wrap
// round onto its own start) is refused before anything is sent, with the device's own abort for
// data beyond its memory. What counts is the stretch the run sends.
TEST_P(BinDownload, ImageBeyondTheAddressSpaceIsRefused)
{
    const uint64_t start = 0xFFFFu * 16 + 0xF;  // L:FFFF:000F
    const std::string file = dir.File("huge.bin");
    WriteFile(file, {});
    ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>((uint64_t(1) << 32) - start + 1)), 0);  // sparse: no disk
    EXPECT_EQ(Bin(file, 0xFFFF, 0xF), static_cast<short>(0x202D));
    EXPECT_EQ(Bin(file, 0xFFFF, 0xF, 0, 0, 0, 0xFFFFFFFF), static_cast<short>(0x202D));
    EXPECT_EQ(server->frames, 0u);
    // The last 16 bytes of the same file fit.
    EXPECT_EQ(Bin(file, 0xFFFF, 0xF, 0, 0, static_cast<int>((uint64_t(1) << 32) - start - 15), 16), 0);
    ASSERT_EQ(server->binBlocks.size(), 1u);
    EXPECT_EQ(server->binBlocks[0].length, 16u);
}

// A run holds the stretch it sends in memory, up to a bound far beyond any memory of the device: a
// longer stretch is refused before anything is sent, as beyond the memory.
TEST_P(BinDownload, StretchBeyondTheRoomOfARunIsRefused)
{
    const std::string file = dir.File("img.bin");
    const std::vector<uint8_t> image = RandomBytes(100, 8);
    WriteFile(file, image);
    struct Room {
        size_t saved = fwl::DownloadImageLimit;
        ~Room() { fwl::DownloadImageLimit = saved; }
    } room;
    fwl::DownloadImageLimit = 99;
    EXPECT_EQ(Bin(file, 0x1000), static_cast<short>(0x202D));
    EXPECT_EQ(server->frames, 0u);
    EXPECT_EQ(Bin(file, 0x1000, 0, 0, 0, 1, 99), 0);
    EXPECT_EQ(server->flash.Read(0x10000, 99), std::vector<uint8_t>(image.begin() + 1, image.end()));
}

short g_progressCalls = 0;
unsigned short g_lastProgress = 0;
short Progress(unsigned char*, unsigned short* len, int*, unsigned long)
{
    ++g_progressCalls;
    g_lastProgress = *len;
    return 0;
}

TEST_P(BinDownload, ProgressCountsTheImageIn256ByteUnits)
{
    const std::string file = dir.File("p.bin");
    WriteFile(file, RandomBytes(65536, 9));
    g_progressCalls = 0;
    EXPECT_EQ(sndHex->BinDownload(nullptr, Progress, 1, file.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1), 0);
    EXPECT_GT(g_progressCalls, 0);
    EXPECT_EQ(g_lastProgress, 256);
}

INSTANTIATE_TEST_SUITE_P(Forms, BinDownload, ::testing::Values(kEightByteForm, kLargeForm), FormName);

}  // namespace
}  // namespace fwltest
