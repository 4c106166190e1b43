// The built fwldr32 against the simulator's boot loader served in this process, over USB (its HID
// socket), the serial link (a pty), CAN (the simulated bus) and Ethernet (ICMP in a private
// network), with what the way between the PC and the device may do to a frame: deliver an answer
// twice, deliver a request twice, bring an earlier answer late. An answer counts only for the
// request it answers: a run may end with exit status 0 only when the device holds the image, and
// an answer that fits no request ends the run as an error, never as a success.
#include "BootLoaderServer.h"
#include "CanBusServer.h"
#include "ChildProcess.h"
#include "DevsimServer.h"
#include "IcmpResponder.h"
#include "IntelHex.h"
#include "PtyServer.h"
#include "ServedBootLoader.h"
#include "SimTransport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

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

// What happens on the way in the run of a row.
enum class Way {
    Clean,                 // nothing
    DuplicateRefusedEnd,   // an answer to the data twice; the device refuses the end
    DuplicateFinalLost,    // an answer to the data twice; the final frame gets no answer
    SegmentTwice,          // a frame of the data reaches the device twice
    ParametersTwice,       // the download parameters reach the device twice
    EarlierAnswerAtStart,  // the answer to the parameters comes again, late, as the first data go
    UploadAnswerTwice,     // an answer in the middle of an upload's data twice
};

struct Row {
    Channel channel;
    Way way;
};

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    static const char* const ways[] = {"Clean",           "DuplicateRefusedEnd",  "DuplicateFinalLost", "SegmentTwice",
                                       "ParametersTwice", "EarlierAnswerAtStart", "UploadAnswerTwice"};
    return std::string(ChannelName(info.param.channel)) + ways[int(info.param.way)];
}

constexpr uint16_t kHexData = 0x30F1;
constexpr uint16_t kHexParameters = 0x30F0;
constexpr uint16_t kUploadData = 0x30F9;

// What a relay does to the exchange at one frame; each channel's server has its own names.
enum class Relay { DuplicateAnswer, DuplicateRequest, EarlierAnswerFirst };

class LoaderAnswerOrder : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { served_.Start(GetParam().channel); }

    void WithBoot(const std::function<void(qzsim::BootLoaderServer&)>& f) { served_.WithBoot(f); }

    // The relay of the row's channel does `relay` to the exchange of the frame being served.
    void Inject(Relay relay)
    {
        switch (GetParam().channel) {
        case Channel::Usb: {
            using F = qzsim::DevsimServer::RelayFault;
            served_.Usb()->InjectRelayFault(relay == Relay::DuplicateAnswer    ? F::DuplicateAnswer
                                            : relay == Relay::DuplicateRequest ? F::DuplicateRequest
                                                                               : F::EarlierAnswerFirst);
            break;
        }
        case Channel::Serial:
        case Channel::SerialFast: {
            using F = qzsim::PtyServer::Fault;
            served_.Pty()->InjectFault(relay == Relay::DuplicateAnswer    ? F::DuplicateAnswer
                                       : relay == Relay::DuplicateRequest ? F::DuplicateRequest
                                                                          : F::EarlierAnswerFirst);
            break;
        }
        case Channel::Can: {
            using F = qzsim::CanBusServer::Fault;
            served_.Bus()->InjectFault(relay == Relay::DuplicateAnswer    ? F::DuplicateAnswer
                                       : relay == Relay::DuplicateRequest ? F::DuplicateRequest
                                                                          : F::EarlierAnswerFirst);
            break;
        }
        case Channel::Ethernet: {
            using F = qzsim::IcmpResponder::Fault;
            served_.Icmp()->InjectFault(relay == Relay::DuplicateAnswer    ? F::DuplicateAnswer
                                        : relay == Relay::DuplicateRequest ? F::DuplicateRequest
                                                                           : F::EarlierAnswerFirst);
            break;
        }
        }
    }

    // A HEX download of the file into the flash of the type (T:) over the row's channel.
    ChildResult Download(const std::string& file, int flashType)
    {
        return Run("Z:1\nS:0\nT:" + std::to_string(flashType) + "\nA:0\nE:7\nV:1\n", file);
    }
    // The job (function code and what it needs) over the row's channel, with the file.
    ChildResult Run(const std::string& job, const std::string& file)
    {
        ChildOptions options;
        options.input = "n\n";  // declines a repeat after a time-out
        const std::vector<std::string> args = served_.Command(job, file, options, {"%"});
        return RunChild(FWLDR32_PATH, args, options);
    }

    TempDir dir_;
    ServedBootLoader served_{dir_};
};

bool Has(const ChildResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

TEST_P(LoaderAnswerOrder, ExitZeroOnlyWithTheImageInFlash)
{
    const Way way = GetParam().way;
    const bool ethernet = GetParam().channel == Channel::Ethernet;
    // 3,000 bytes at 0x1FC00: inside the 1 MiB flash of T:2, beyond the end of the 128 KiB flash
    // of T:0, which the device finds when the data are complete.
    const std::vector<uint8_t> image = Pattern(3000, 71);
    const uint32_t address = 0x1FC00;
    const std::string file = dir_.Path() + "fw.hex";
    dir_.Write("fw.hex", fwltest::HexText(image, address));

    // A clean run first: it must load, and it counts the frames of the data (the initiate request
    // is the first), so that the faulty run can act at the frame it needs.
    unsigned dataFrames = 0;
    WithBoot([&](qzsim::BootLoaderServer& b) {
        b.onFrame = [&](uint16_t index) { dataFrames += index == kHexData ? 1 : 0; };
    });
    ChildResult r = Download(file, 2);
    WithBoot([](qzsim::BootLoaderServer& b) { b.onFrame = nullptr; });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    WithBoot([&](qzsim::BootLoaderServer& b) { ASSERT_EQ(b.flash.Read(address, image.size()), image); });
    ASSERT_GE(dataFrames, 6u);
    if (way == Way::Clean) return;

    if (way == Way::UploadAnswerTwice) {
        // The image read back: a clean upload counts the frames of its data, then one in which an
        // answer in their middle comes twice.
        const std::string job = "Z:7\nV:1\nL:1FC0:0000\nW:BB8\n";
        const std::string back = dir_.Path() + "back.bin";
        unsigned uploadFrames = 0;
        WithBoot([&](qzsim::BootLoaderServer& b) {
            b.onFrame = [&](uint16_t index) { uploadFrames += index == kUploadData ? 1 : 0; };
        });
        r = Run(job, back);
        WithBoot([](qzsim::BootLoaderServer& b) { b.onFrame = nullptr; });
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_GE(uploadFrames, 4u);
        dir_.Write("back.bin", "");
        unsigned frame = 0;
        WithBoot([&](qzsim::BootLoaderServer& b) {
            b.onFrame = [&](uint16_t index) {
                if (index == kUploadData && ++frame == uploadFrames / 2) Inject(Relay::DuplicateAnswer);
            };
        });
        r = Run(job, back);
        WithBoot([](qzsim::BootLoaderServer& b) { b.onFrame = nullptr; });
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string read = dir_.Read("back.bin");
        EXPECT_TRUE(std::vector<uint8_t>(read.begin(), read.end()) == image) << r.output;
        return;
    }

    // The answer before the last one comes twice: its copy comes as the final frame goes out.
    const unsigned middle = dataFrames / 2, lastButOne = dataFrames - 1;
    unsigned frame = 0, parameterFrames = 0;
    unsigned recordsBefore = 0;
    WithBoot([&](qzsim::BootLoaderServer& b) {
        recordsBefore = b.hexRecords;
        b.onFrame = [&, way](uint16_t index) {
            if (index == kHexParameters && ++parameterFrames == 1 && way == Way::ParametersTwice)
                Inject(Relay::DuplicateRequest);
            if (index != kHexData) return;
            ++frame;
            if (frame == 2 && way == Way::EarlierAnswerAtStart) Inject(Relay::EarlierAnswerFirst);
            if (frame == lastButOne && (way == Way::DuplicateRefusedEnd || way == Way::DuplicateFinalLost))
                Inject(Relay::DuplicateAnswer);
            if (frame == middle && way == Way::SegmentTwice) Inject(Relay::DuplicateRequest);
            if (frame == dataFrames && way == Way::DuplicateFinalLost) {
                qzsim::BootFaultPlan silence;
                silence.kind = qzsim::BootFault::Silence;
                b.SetFault(silence);
            }
        };
    });
    r = Download(file, way == Way::DuplicateRefusedEnd ? 0 : 2);
    WithBoot([](qzsim::BootLoaderServer& b) { b.onFrame = nullptr; });
    EXPECT_FALSE(r.timedOut) << r.output;
    if (way == Way::DuplicateFinalLost) {
        ASSERT_EQ(frame, dataFrames) << "the final frame never went out\n" << r.output;
    }

    // A request that reached the device twice was answered twice, and the second answer is the
    // first one again: the download goes on. (Over Ethernet the device knows a data frame that
    // comes twice by its sequence number and answers it again from memory.)
    if (way == Way::ParametersTwice || (way == Way::SegmentTwice && ethernet)) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        WithBoot([&](qzsim::BootLoaderServer& b) { EXPECT_EQ(b.flash.Read(address, image.size()), image); });
        return;
    }
    EXPECT_EQ(r.exitCode, 1) << r.output;
    if (way == Way::DuplicateRefusedEnd) {
        EXPECT_TRUE(Has(r, "\nError module CSDOMAST. ERROR: Binary file is greater than parameter \"Memory-Size! \"\n"))
            << r.output;
        return;
    }
    WithBoot([&](qzsim::BootLoaderServer& b) {
        EXPECT_EQ(b.hexRecords, recordsBefore) << "the device took the data as complete";
    });
    if (way == Way::EarlierAnswerAtStart) {
        EXPECT_TRUE(Has(r, "\nError module CSDOMAST. ERROR: Abort command sent to the module\n")) << r.output;
    }
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (Channel c : {Channel::Usb, Channel::Serial, Channel::Can, Channel::Ethernet})
        for (Way w : {Way::Clean, Way::DuplicateRefusedEnd, Way::DuplicateFinalLost, Way::SegmentTwice,
                      Way::ParametersTwice, Way::EarlierAnswerAtStart, Way::UploadAnswerTwice})
            rows.push_back({c, w});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, LoaderAnswerOrder, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace fwldr
