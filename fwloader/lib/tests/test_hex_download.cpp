// HEX downloads end to end against the simulated boot loader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../testsupport/SimFixture.h"

namespace fwltest {
namespace {

bool HaveTool(const char* tool)
{
    return RunProgram({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

using HexDownload = SimTransfer;

TEST_P(HexDownload, FilesFromIndependentProducersLandInMemory)
{
    if (!HaveTool("srec_cat") || !HaveTool("objcopy")) GTEST_SKIP() << "srec_cat or objcopy missing";
    std::vector<uint8_t> image = RandomBytes(70000, 7);  // crosses a 64 KiB boundary
    const std::string bin = dir.File("image.bin");
    WriteFile(bin, image);
    struct Producer {
        const char* what;
        std::vector<std::string> argv;
    } producers[] = {
        {"srec_cat", {"srec_cat", bin, "-binary", "-offset", "0x18000", "-o", dir.File("a.hex"), "-intel"}},
        {"srec_cat 16",
         {"srec_cat", bin, "-binary", "-offset", "0x18000", "-o", dir.File("b.hex"), "-intel",
          "-output_block_size=16"}},
        {"objcopy",
         {"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x18000", "--set-start", "0x18004", bin,
          dir.File("c.hex")}},
    };
    const char* outputs[] = {"a.hex", "b.hex", "c.hex"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RunProgram(producers[i].argv), 0) << producers[i].what;
        server->flash.Erase();
        EXPECT_EQ(Hex(dir.File(outputs[i]), 0, 1), 0) << producers[i].what;
        EXPECT_EQ(server->flash.Read(0x18000, image.size()), image) << producers[i].what;
        EXPECT_EQ(server->flash.BytesWritten(), image.size()) << producers[i].what;
    }
}

TEST_P(HexDownload, ObjectsAndParametersOfARun)
{
    WriteText(dir.File("fw.HEX"), ":0400100012345678D8\n:00000001FF\n");
    EXPECT_EQ(Hex(dir.File("fw")), 0);  // ".HEX" appended
    ASSERT_EQ(Objects(), (std::vector<uint16_t>{0x30F0, 0x30F1}));
    EXPECT_EQ(server->writes[0].data, (std::vector<uint8_t>{0x01, 0x82, 0x00, 0x0F}));
    EXPECT_EQ(server->writes[0].subindex, 0);
    EXPECT_EQ(server->flash.Read(0x10, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_NE(console.output.find("\r\nConnectRequest ...."), std::string::npos);
    EXPECT_NE(console.output.find("\r\nDevice connected ...."), std::string::npos);

    server->writes.clear();
    server->SetApplicationRunning(false);
    EXPECT_EQ(Hex(dir.File("fw.HEX"), 1, 1, 0x01020304, -1, 0, 5), 0);
    ASSERT_EQ(Objects(), (std::vector<uint16_t>{0x30FC, 0x30F0, 0x30FB, 0x30F1}));
    EXPECT_EQ(server->writes[0].data, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(server->writes[1].data, (std::vector<uint8_t>{0x41, 0, 0, 0}));
    EXPECT_EQ(server->writes[1].subindex, 1);
    EXPECT_EQ(server->writes[2].data, (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(server->ram.Read((5u << 20) + 0x10, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

TEST_P(HexDownload, EveryRecordIsOnePieceWithoutChecksum)
{
    WriteText(dir.File("fw.hex"), ":020000040801F1\r\n:02000000abcd86\r\n:00000001FF\r\n");
    EXPECT_EQ(Hex(dir.File("fw.hex")), 0);
    ASSERT_EQ(server->writes.size(), 2u);
    EXPECT_EQ(server->writes[1].data,
              (std::vector<uint8_t>{':', 2, 0, 0, 4, 0x01, 0x08, ':', 2, 0, 0, 0, 0xAB, 0xCD, ':', 0, 0, 0, 1}));
}

TEST_P(HexDownload, DamagedFileIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* text;
        uint64_t line;
    } cases[] = {
        {":0400100012345678D8\n:0400140012345678D8\n:00000001FF\n", 2},  // checksum
        {":0400100012345678D8\n\n\n:04001400123456\n:00000001FF\n", 4},  // count larger than data
        {":0400100012345678D8\n:0400140012345678D4\n", 3},               // no end record
        {"", 1},                                                         // empty
        {"\n\n\r\n \t\n", 5},                                            // blanks only, no record
        {":0400100012345678D8 garbage\n:00000001FF\n", 1},               // no colon
        // A byte given twice with different values: the later record would win unseen.
        {":0400100012345678D8\n:0400100012345679D7\n:00000001FF\n", 2},    // same place
        {":0400100012345678D8\n\n:0400120056779ABCC7\n:00000001FF\n", 3},  // half over it
        // 0x10000 + 0x10, once through a linear and once through a segment address.
        {":020000040001F9\n:02001000AABB89\n:020000040000FA\n:020000021000EC\n:02001000AABC88\n:00000001FF\n", 5},
    };
    for (const Case& tc : cases) {
        WriteText(dir.File("bad.hex"), tc.text);
        unsigned frames = server->frames;
        EXPECT_EQ(Hex(dir.File("bad.hex")), static_cast<short>(0x1004)) << tc.text;
        EXPECT_EQ(C_SndHex::HexErrorLine, tc.line) << tc.text;
        EXPECT_EQ(server->frames, frames) << tc.text;
        EXPECT_FALSE(sndHex->SequenceRunning());
    }
    std::string longRecord = ":FF000000" + std::string(1000, '0') + "\n:00000001FF\n";
    WriteText(dir.File("long.hex"), longRecord);
    EXPECT_EQ(Hex(dir.File("long.hex")), static_cast<short>(0x1004));
    EXPECT_EQ(server->frames, 0u);
}

TEST_P(HexDownload, RecordsThatRepeatTheSameDataAreSent)
{
    WriteText(dir.File("fw.hex"), ":0400100012345678D8\n:0400120056789ABCC6\n:0400100012345678D8\n:00000001FF\n");
    EXPECT_EQ(Hex(dir.File("fw.hex")), 0);
    EXPECT_EQ(server->flash.Read(0x10, 6), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
}

TEST_P(HexDownload, OverlapOfTwoProducedFilesIsRefusedUnlessTheDataAgree)
{
    if (!HaveTool("srec_cat")) GTEST_SKIP() << "srec_cat missing";
    const std::string first = dir.File("first.bin"), second = dir.File("second.bin");
    const std::vector<uint8_t> image = RandomBytes(256, 11);
    WriteFile(first, image);
    WriteFile(second, RandomBytes(64, 12));
    // Two files joined into one: the first's end record dropped, the second's records after it.
    auto joined = [&](const std::vector<std::string>& secondArgs, uint64_t* firstDataLine) {
        const std::string a = dir.File("a.hex"), b = dir.File("b.hex");
        EXPECT_EQ(RunProgram({"srec_cat", first, "-binary", "-offset", "0x18000", "-o", a, "-intel"}), 0);
        std::vector<std::string> argv = {"srec_cat"};
        argv.insert(argv.end(), secondArgs.begin(), secondArgs.end());
        argv.insert(argv.end(), {"-o", b, "-intel"});
        EXPECT_EQ(RunProgram(argv), 0);
        std::string text, line;
        uint64_t lines = 0;
        std::ifstream in(a);
        while (std::getline(in, line))
            if (line.rfind(":00000001", 0) != 0) text += line + "\n", ++lines;
        std::ifstream more(b);
        *firstDataLine = 0;
        while (std::getline(more, line)) {
            text += line + "\n";
            ++lines;
            if (*firstDataLine == 0 && line.size() > 8 && line.compare(7, 2, "00") == 0) *firstDataLine = lines;
        }
        WriteText(dir.File("joined.hex"), text);
    };

    uint64_t line = 0;
    joined({second, "-binary", "-offset", "0x18008"}, &line);
    ASSERT_GT(line, 0);
    EXPECT_EQ(Hex(dir.File("joined.hex")), static_cast<short>(0x1004));
    EXPECT_EQ(C_SndHex::HexErrorLine, line);
    EXPECT_EQ(server->frames, 0u);

    // The same bytes once more, from a part of the first image: nothing disagrees.
    joined({first, "-binary", "-crop", "8", "40", "-offset", "0x18000"}, &line);
    EXPECT_EQ(Hex(dir.File("joined.hex")), 0);
    EXPECT_EQ(server->flash.Read(0x18000, image.size()), image);
}

TEST_P(HexDownload, ReadingWindowSendsItsLastRecordTwice)
{
    std::string text = ":0400100012345678D8\n:0400140012345678D4\n:0400180012345678D0\n:00000001FF\n";
    WriteText(dir.File("w.hex"), text);
    // The window starts at the second record and ends before the third.
    EXPECT_EQ(Hex(dir.File("w.hex"), 0, 0, 0, 20, 20), 0);
    ASSERT_EQ(server->writes.size(), 2u);
    std::vector<uint8_t> piece = {':', 4, 0x14, 0, 0, 0x12, 0x34, 0x56, 0x78};
    std::vector<uint8_t> twice = piece;
    twice.insert(twice.end(), piece.begin(), piece.end());
    EXPECT_EQ(server->writes[1].data, twice);
}

// A reading window of a file that is changed while it is sent (the device changes it at the third
// frame of the data, before it answers it, past what a stream buffer may have read ahead): the
// window goes out as it was read before sending, whether the file was cut or a record in it was
// replaced by another valid one. The whole file's cases run end to end with the loader.
TEST_P(HexDownload, WindowChangedWhileSentGoesOutAsItWasRead)
{
    auto line = [](unsigned i, unsigned value) {
        const unsigned address = i * 4;
        const unsigned sum = 4 + (address >> 8) + (address & 0xFF) + 4 * value;
        char text[32];
        std::snprintf(text, sizeof text, ":04%04X00%02X%02X%02X%02X%02X\n", address, value, value, value, value,
                      (0x100 - (sum & 0xFF)) & 0xFF);
        return std::string(text);  // 20 characters a line
    };
    std::string text;
    for (unsigned i = 0; i < 4000; ++i) text += line(i, i & 0xFF);
    const std::string file = dir.File("w.hex");
    struct stat st {};
    WriteText(file, "");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const size_t at = (std::max<size_t>(30000, 8 * static_cast<size_t>(st.st_blksize)) / 20) * 20;
    ASSERT_LT(at, 60000u);
    const std::function<int()> changes[] = {
        [&] { return truncate(file.c_str(), static_cast<off_t>(at)); },
        [&] {
            const std::string other = line(static_cast<unsigned>(at / 20), 0x5A);
            FILE* f = std::fopen(file.c_str(), "r+");
            const bool ok = f && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
                            std::fwrite(other.data(), 1, other.size(), f) == other.size();
            return (f && std::fclose(f) == 0 && ok) ? 0 : -1;
        },
    };
    for (const std::function<int()>& change : changes) {
        WriteText(file, text);
        server->flash.Erase();
        unsigned frames = 0;
        int changed = -1;
        server->onFrame = [&](uint16_t index) {
            if (index == 0x30F1 && ++frames == 3) changed = change();
        };
        // From the second record, 60000 characters: records 1 to 3000, the last one twice.
        EXPECT_EQ(Hex(file, 0, 1, 0, 20, 60000), 0);
        server->onFrame = nullptr;
        EXPECT_EQ(changed, 0);
        std::vector<uint8_t> expected;
        for (unsigned i = 1; i <= 3000; ++i) expected.insert(expected.end(), 4, static_cast<uint8_t>(i));
        expected.resize(expected.size() + 4, 0xFF);
        EXPECT_TRUE(server->flash.Read(4, expected.size()) == expected) << "the memory does not hold the window";
    }
}

TEST_P(HexDownload, MissingFileAndNamesOverTheLimit)
{
    EXPECT_EQ(Hex(dir.File("none")), static_cast<short>(0x1001));
    EXPECT_EQ(Hex(dir.File(std::string(300, 'x'))), static_cast<short>(0x1001));
    EXPECT_EQ(Hex(dir.path().string()), static_cast<short>(0x1001));  // a folder
    EXPECT_EQ(server->frames, 0u);
}

// Places in a HEX file are counted in 32 bits: a file of 4 GiB is refused before anything is
// read or sent, as beyond the memory that can be loaded. One byte less is read, and an over-long
// record text in it is damaged at once, however far it runs on.
TEST_P(HexDownload, FileOfFourGigabytesIsRefused)
{
    const std::string file = dir.File("huge.hex");
    WriteText(file, "");
    ASSERT_EQ(truncate(file.c_str(), off_t(1) << 32), 0);  // sparse: no disk
    EXPECT_EQ(Hex(file), static_cast<short>(0x202D));
    ASSERT_EQ(truncate(file.c_str(), (off_t(1) << 32) - 1), 0);
    EXPECT_EQ(Hex(file), static_cast<short>(0x1004));
    EXPECT_EQ(C_SndHex::HexErrorLine, 1u);
    EXPECT_EQ(server->frames, 0u);
}

// A run holds the records it sends in memory, up to a bound far beyond any memory of the device: a
// file whose records need more is refused before anything is sent, as beyond the memory.
TEST_P(HexDownload, RecordsBeyondTheRoomOfARunAreRefused)
{
    const std::string file = dir.File("fw.hex");
    WriteText(file, ":0400100012345678D8\n:00000001FF\n");  // pieces of 9 and 5 bytes
    struct Room {
        size_t saved = fwl::DownloadImageLimit;
        ~Room() { fwl::DownloadImageLimit = saved; }
    } room;
    fwl::DownloadImageLimit = 13;
    EXPECT_EQ(Hex(file), static_cast<short>(0x202D));
    EXPECT_EQ(server->frames, 0u);
    EXPECT_FALSE(sndHex->SequenceRunning());
    fwl::DownloadImageLimit = 14;
    EXPECT_EQ(Hex(file), 0);
    EXPECT_EQ(server->flash.Read(0x10, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

INSTANTIATE_TEST_SUITE_P(Forms, HexDownload, ::testing::Values(kEightByteForm, kLargeForm), FormName);

}  // namespace
}  // namespace fwltest
