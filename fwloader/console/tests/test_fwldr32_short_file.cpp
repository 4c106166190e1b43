// The built fwldr32 with a download file that gets shorter while it is being sent, against the
// simulator's boot loader served in this process over USB (its HID socket), the serial link (a
// pty) and CAN (the simulated bus). The file passes the check before sending whole; at a chosen
// frame of the transfer the device cuts it (a HEX file at a line end before its end-of-file
// record, a BIN file inside its image) before it answers that frame. The run must end as an
// error with the file's message, and the device must never have been told that the image is
// complete.
#include "BootLoaderServer.h"
#include "CanBusServer.h"
#include "ChildProcess.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "IntelHex.h"
#include "PtyServer.h"
#include "SimTransport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fwldr {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::Pattern;
using test::RunChild;
using test::TempDir;

enum class Channel { Usb, Serial, Can };

struct Row {
    Channel channel;
    bool bin;
};

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    const char* channel = info.param.channel == Channel::Usb      ? "Usb"
                          : info.param.channel == Channel::Serial ? "Serial"
                                                                  : "Can";
    return std::string(channel) + (info.param.bin ? "Bin" : "Hex");
}

class LoaderFileCutShort : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        qzsim::BootLoaderServer::Options o;
        o.flash = qzsim::FlashOfType;
        switch (GetParam().channel) {
        case Channel::Usb: {
            o.largeForm = true;
            o.blockSize = 62;
            usbBoot_ = std::make_shared<qzsim::BootLoaderServer>(o);
            qzsim::InstallBootLoader(model_, usbBoot_);
            usb_ = std::make_unique<qzsim::DevsimServer>(model_, dir_.Path() + "hid.sock");
            std::string error;
            ASSERT_TRUE(usb_->Start(&error)) << error;
            break;
        }
        case Channel::Serial:
            o.largeForm = false;
            o.blockSize = 7;
            boot_ = std::make_unique<fwltest::LockedBootLoader>(o);
            pty_ = std::make_unique<qzsim::PtyServer>(qzsim::PtyServer::Framing::Normal, boot_->Handler());
            ASSERT_EQ(pty_->Start(), 0);
            break;
        case Channel::Can:
            o.largeForm = false;
            o.blockSize = 7;
            boot_ = std::make_unique<fwltest::LockedBootLoader>(o);
            bus_ =
                std::make_unique<qzsim::CanBusServer>(dir_.Path() + "can.sock", 0x600 + 5, 0x580 + 5, boot_->Handler());
            ASSERT_EQ(bus_->Start(), 0);
            break;
        }
    }
    void TearDown() override
    {
        if (usb_) usb_->Stop();
        if (pty_) pty_->Stop();
        if (bus_) bus_->Stop();
    }

    // The boot loader, under the lock of the thread that serves it.
    void WithBoot(const std::function<void(qzsim::BootLoaderServer&)>& f)
    {
        if (usbBoot_) {
            model_.Locked([&](qzsim::DeviceModel&) {
                f(*usbBoot_);
                return 0;
            });
        } else {
            boot_->With(f);
        }
    }

    // A run of the job (function code, flash and address lines) over the channel of the row.
    ChildResult Run(const std::string& job, const std::string& file)
    {
        ChildOptions options;
        std::string script, sign;
        switch (GetParam().channel) {
        case Channel::Usb:
            script = "O:QZ!Talvo[_,!]9\n";
            sign = "=";
            options.extraEnv.push_back("QZ_DEVSIM=" + usb_->path());
            break;
        case Channel::Serial:
            script = "D:4\nC:1\n";
            sign = "#";
            options.extraEnv.push_back("QZ_COM1=" + pty_->SlavePath());
            break;
        case Channel::Can:
            script = "B:6\nP:2\nK:5\n";
            sign = "(";
            options.extraEnv.push_back("QZ_DEVSIM_CAN=" + dir_.Path() + "can.sock");
            options.extraEnv.push_back(std::string("QZ_CANIF_DIR=") + QZ_CANSIM_DIR + "/full");
            break;
        }
        dir_.Write("job.DAT", script + job);
        return RunChild(FWLDR32_PATH, {"H:E", sign, dir_.Path() + "job", ")", "N:" + file}, options);
    }

    TempDir dir_;
    qzsim::DeviceModel model_;
    std::shared_ptr<qzsim::BootLoaderServer> usbBoot_;
    std::unique_ptr<qzsim::DevsimServer> usb_;
    std::unique_ptr<fwltest::LockedBootLoader> boot_;
    std::unique_ptr<qzsim::PtyServer> pty_;
    std::unique_ptr<qzsim::CanBusServer> bus_;
};

// What the loader may have read ahead of the piece it sends: its reads go through a stream buffer
// of the file's block size.
size_t ReadAhead(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 65536;
    return std::max<size_t>(static_cast<size_t>(st.st_blksize), 4096);
}

TEST_P(LoaderFileCutShort, EndsAsAnErrorWithTheFilesMessage)
{
    const bool bin = GetParam().bin;
    // V:0: a transfer that the device takes as complete makes it leave for the application.
    const std::string job = bin ? "Z:4\nS:0\nT:2\nA:0\nE:7\nV:0\nL:1000:0000\n" : "Z:1\nS:0\nT:2\nA:0\nE:7\nV:0\n";
    const std::string file = dir_.Path() + (bin ? "img.bin" : "fw.hex");
    dir_.Write(bin ? "img.bin" : "fw.hex", "");
    const size_t ahead = ReadAhead(file);

    // BIN: the first block (a chunk of 32 KiB) is read before its data go out; the file is cut
    // beyond it and beyond what may have been read ahead, and before its end. HEX: records of 32
    // bytes, 77 characters a line; the file is cut at the first line end past four buffers,
    // while the first records are sent.
    size_t cut = 0;
    uint64_t cutLine = 0;  // HEX: the line after the last line end that is left
    uint16_t watched = 0;  // the object at whose frame the file is cut
    unsigned atFrame = 0;  // that frame of the object, from 1
    if (bin) {
        cut = 32768 + 2 * ahead + 1000;
        const std::vector<uint8_t> image = Pattern(cut + 16384, 61);
        dir_.Write("img.bin", std::string(image.begin(), image.end()));
        watched = 0x30F7;
        atFrame = 1;
    } else {
        const std::string text = fwltest::HexText(Pattern((8 * ahead / 77 + 64) * 32, 62), 0);
        dir_.Write("fw.hex", text);
        cut = text.find('\n', 4 * ahead) + 1;
        ASSERT_LT(cut + 2 * ahead, text.size());
        cutLine = static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<long>(cut), '\n')) + 1;
        watched = 0x30F1;
        atFrame = 3;
    }

    unsigned frames = 0;
    int truncated = -1;
    WithBoot([&](qzsim::BootLoaderServer& b) {
        b.onFrame = [&](uint16_t index) {
            if (index == watched && ++frames == atFrame) truncated = truncate(file.c_str(), static_cast<off_t>(cut));
        };
    });
    const ChildResult r = Run(job, file);
    WithBoot([](qzsim::BootLoaderServer& b) { b.onFrame = nullptr; });

    ASSERT_EQ(truncated, 0) << "the file was not cut while it was sent\n" << r.output;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string message =
        bin ? "\nError module CSndHex. Error opening file\nPlease press any key!\n"
            : "\nError module CSndHex. Error: HEX file damaged in line " + std::to_string(cutLine) +
                  " while it was being sent! The download was aborted.\nPlease press any key!\n";
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    WithBoot([&](qzsim::BootLoaderServer& b) {
        EXPECT_FALSE(b.ApplicationRunning()) << "the device took the image as complete and started it";
        if (bin) {
            ASSERT_FALSE(b.binBlocks.empty());
            for (const qzsim::BinBlock& block : b.binBlocks)
                EXPECT_TRUE(block.flags & 0x40) << "a block at " << block.address << " ended the image";
        } else {
            EXPECT_EQ(b.hexRecords, 0u) << "the device took a HEX domain as complete";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, LoaderFileCutShort,
                         ::testing::Values(Row{Channel::Usb, false}, Row{Channel::Usb, true},
                                           Row{Channel::Serial, false}, Row{Channel::Serial, true},
                                           Row{Channel::Can, false}, Row{Channel::Can, true}),
                         RowName);

}  // namespace
}  // namespace fwldr
