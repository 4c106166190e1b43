// The built fwldr32 with a download file that is changed while it is being sent, against the
// simulator's boot loader served in this process over USB (its HID socket), the serial link (a
// pty, both framings) and CAN (the simulated bus). At a chosen frame of the transfer the device
// changes the file (ahead of anything the loader may have read of it) before it answers that
// frame. Whatever is done to the file then, the run must load the file as it was when the run
// started: it ends with exit status 0, and the device's flash, read back, holds exactly that file.
#include "BootLoaderServer.h"
#include "ChildProcess.h"
#include "IntelHex.h"
#include "ServedBootLoader.h"
#include "SimTransport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fwldr {
namespace {

using test::Channel;
using test::ChannelName;
using test::ChildOptions;
using test::ChildResult;
using test::Pattern;
using test::RunChild;
using test::ServedBootLoader;
using test::TempDir;

enum class Change {
    HexRecordReplaced,        // a record ahead of the reader becomes another valid one
    HexEarlyEnd,              // a data record ahead becomes an end-of-file record
    HexRewritten,             // another firmware of the same layout copied over it in place
    HexCut,                   // cut at a line end
    HexRecordInserted,        // a valid record inserted ahead: the file grows
    HexWindowRecordReplaced,  // a record replaced inside the stretch that J: and W: name
    BinChanged,               // bytes ahead changed in place, at the same length
    BinRewritten,             // another image of the same length copied over it in place
    BinCut,                   // cut inside the image
    BinInserted,              // bytes inserted ahead: the file grows
};

bool IsBin(Change c) { return c >= Change::BinChanged; }

struct Row {
    Channel channel;
    Change change;
};

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    static const char* const kChanges[] = {
        "HexRecordReplaced", "HexEarlyEnd", "HexRewritten", "HexCut", "HexRecordInserted",
        "HexWindow",         "BinChanged",  "BinRewritten", "BinCut", "BinInserted"};
    return std::string(ChannelName(info.param.channel)) + kChanges[static_cast<int>(info.param.change)];
}

class LoaderFileChangedWhileSent : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { served_.Start(GetParam().channel); }

    void WithBoot(const std::function<void(qzsim::BootLoaderServer&)>& f) { served_.WithBoot(f); }

    // A run of the job (function code, flash and address lines) over the channel of the row.
    ChildResult Run(const std::string& job, const std::string& file)
    {
        ChildOptions options;
        const std::vector<std::string> args = served_.Command(job, file, options);
        return RunChild(FWLDR32_PATH, args, options);
    }

    TempDir dir_;
    ServedBootLoader served_{dir_};
};

// What the loader may have read ahead of the piece it sends: its reads go through a stream buffer
// of the file's block size.
size_t ReadAhead(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 65536;
    return std::max<size_t>(static_cast<size_t>(st.st_blksize), 4096);
}

// The file's bytes from `at` on become `bytes` (the file grows when they reach past its end).
bool WriteAt(const std::string& path, size_t at, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok =
        pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// The file rewritten in place, as cp does it to an existing file: cut to nothing, then written.
bool Rewrite(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// One HEX data record of 32 bytes at a 16-bit offset, with the line end the fixtures use.
std::string HexDataLine(uint16_t offset, const std::vector<uint8_t>& data)
{
    std::string line = test::HexRecord(0, offset, data);
    return line.insert(line.size() - 1, "\r");
}

TEST_P(LoaderFileChangedWhileSent, LoadsTheFileAsItWasWhenTheRunStarted)
{
    const Change change = GetParam().change;
    const bool bin = IsBin(change);
    // V:0: a transfer that the device takes as complete makes it leave for the application.
    std::string job = bin ? "Z:4\nS:0\nT:2\nA:0\nE:7\nV:0\nL:1000:0000\n" : "Z:1\nS:0\nT:2\nA:0\nE:7\nV:0\n";
    const std::string file = dir_.Path() + (bin ? "img.bin" : "fw.hex");
    dir_.Write(bin ? "img.bin" : "fw.hex", "");
    const size_t ahead = ReadAhead(file);

    std::vector<uint8_t> image;
    uint32_t address = 0;
    std::string text;      // the file as the run starts
    std::string other;     // another file of the same layout
    uint16_t watched = 0;  // the object at whose frame the file is changed
    unsigned atFrame = 0;  // that frame of the object, from 1
    std::function<bool()> act;
    if (bin) {
        // The first block (a chunk of 32 KiB) is read before its data go out: the change lies
        // beyond it and beyond what may have been read ahead, and before the image's end.
        const size_t at = 32768 + 2 * ahead;
        image = Pattern(at + 1000 + 16384, 61);
        const std::vector<uint8_t> otherImage = Pattern(image.size(), 71);
        text.assign(image.begin(), image.end());
        other.assign(otherImage.begin(), otherImage.end());
        address = 0x10000;
        watched = 0x30F7;
        atFrame = 1;
        switch (change) {
        case Change::BinChanged: act = [=] { return WriteAt(file, at, other.substr(at, 4096)); }; break;
        case Change::BinRewritten: act = [=] { return Rewrite(file, other); }; break;
        case Change::BinCut: act = [=] { return truncate(file.c_str(), static_cast<off_t>(at)) == 0; }; break;
        default: act = [=] { return WriteAt(file, at, other.substr(0, 1000) + text.substr(at)); }; break;
        }
    } else {
        // Records of 32 bytes, 77 characters a line; the change is made at the first data record
        // past four buffers, while the first records are sent.
        image = Pattern((8 * ahead / 77 + 64) * 32, 62);
        text = fwltest::HexText(image, 0);
        other = fwltest::HexText(Pattern(image.size(), 72), 0);
        EXPECT_EQ(other.size(), text.size());
        size_t at = text.find('\n', 4 * ahead) + 1;
        while (text.compare(at, 3, ":20") != 0) at = text.find('\n', at) + 1;
        ASSERT_LT(at + 2 * ahead, text.size());
        const size_t lineLength = text.find('\n', at) + 1 - at;
        const uint16_t offset = static_cast<uint16_t>(std::stoul(text.substr(at + 3, 4), nullptr, 16));
        const std::string replaced = HexDataLine(offset, Pattern(32, 73));
        ASSERT_EQ(replaced.size(), lineLength);
        watched = 0x30F1;
        atFrame = 3;
        switch (change) {
        case Change::HexRecordReplaced:
        case Change::HexWindowRecordReplaced: act = [=] { return WriteAt(file, at, replaced); }; break;
        case Change::HexEarlyEnd: {
            std::string end = ":00000001FF";
            end.resize(lineLength - 2, ' ');
            act = [=] { return WriteAt(file, at, end + "\r\n"); };
            break;
        }
        case Change::HexRewritten: act = [=] { return Rewrite(file, other); }; break;
        case Change::HexCut: act = [=] { return truncate(file.c_str(), static_cast<off_t>(at)) == 0; }; break;
        default:  // a record that gives the first bytes of the image other values
            act = [=] { return WriteAt(file, at, HexDataLine(0, Pattern(32, 74)) + text.substr(at)); };
            break;
        }
        if (change == Change::HexWindowRecordReplaced) {
            // The stretch from the start up to the end-of-file record: its last record goes twice.
            char window[32];
            std::snprintf(window, sizeof window, "J:0\nW:%zX\n", text.rfind(":00000001FF"));
            job += window;
        }
    }
    dir_.Write(bin ? "img.bin" : "fw.hex", text);

    unsigned frames = 0;
    int acted = -1;
    WithBoot([&](qzsim::BootLoaderServer& b) {
        b.onFrame = [&](uint16_t index) {
            if (index == watched && ++frames == atFrame) acted = act() ? 1 : 0;
        };
    });
    const ChildResult r = Run(job, file);
    WithBoot([](qzsim::BootLoaderServer& b) { b.onFrame = nullptr; });

    ASSERT_EQ(acted, 1) << "the file was not changed while it was sent\n" << r.output;
    EXPECT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Read back: the image where the file puts it, and nothing written around it.
    WithBoot([&](qzsim::BootLoaderServer& b) {
        // A stretch without the end-of-file record leaves the device in its boot loader.
        if (change != Change::HexWindowRecordReplaced) {
            EXPECT_TRUE(b.ApplicationRunning()) << "the device did not take the image as complete";
        }
        std::vector<uint8_t> expected = image;
        expected.resize(image.size() + 65536, 0xFF);
        EXPECT_TRUE(b.flash.Read(address, expected.size()) == expected) << "the flash does not hold the file";
    });
}

const Change kChanges[] = {
    Change::HexRecordReplaced,
    Change::HexEarlyEnd,
    Change::HexRewritten,
    Change::HexCut,
    Change::HexRecordInserted,
    Change::HexWindowRecordReplaced,
    Change::BinChanged,
    Change::BinRewritten,
    Change::BinCut,
    Change::BinInserted,
};

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (Channel channel : {Channel::Usb, Channel::Serial, Channel::SerialFast, Channel::Can})
        for (Change change : kChanges) rows.push_back({channel, change});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, LoaderFileChangedWhileSent, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace fwldr
