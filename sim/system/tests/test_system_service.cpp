// The simulated device's system commands and PROFINET image blocks, spoken to with raw
// messages.
#include <gtest/gtest.h>

#include "../../tests/RawMessages.h"
#include "DeviceModel.h"
#include "MemoryMap.h"
#include "config/ConfigService.h"
#include "firmware/FirmwareDevice.h"
#include "system/SystemService.h"

using qzsim::test::Request;

namespace {

struct Sent {
    std::vector<uint8_t> answer;  // the 63 message bytes of the single answer, or empty
    qzsim::LinkAction action;
};

// Sends one request and strips the leading length byte from the report, so index 2 of the answer
// is the command byte. The answer is zero-filled to 63 bytes, which makes fixed indexes valid.
// With no report or more than one it stays empty, so it must be checked before indexing where an
// answer may be missing.
Sent Send(qzsim::DeviceModel& m, uint8_t command, const std::vector<uint8_t>& payload)
{
    auto req = Request(command, payload);
    Sent s;
    auto out = m.HandleReport(req.data(), req.size(), &s.action);
    if (out.size() == 1) {
        s.answer.assign(63, 0);
        std::copy_n(out[0].report.begin() + 1, std::min<size_t>(out[0].report[0], 63), s.answer.begin());
    }
    return s;
}

std::vector<uint8_t> SystemCommand(uint8_t what)
{
    std::vector<uint8_t> p(55, 0);
    p[0] = 9;
    p[1] = what;
    return p;
}

// Builds an image block payload; `n` may be at most 54, and unused data bytes stay zero as
// padding. The word goes lowest byte first, so 0x80000002 becomes 02 00 00 80.
std::vector<uint8_t> Block(uint32_t word, const uint8_t* data = nullptr, size_t n = 0)
{
    std::vector<uint8_t> p(59, 0);
    p[0] = 1;
    for (int i = 0; i < 4; ++i) p[1 + i] = uint8_t(word >> (8 * i));
    if (data) std::copy_n(data, n, p.begin() + 5);
    return p;
}

qzsim::SystemService& System(qzsim::DeviceModel& m) { return *m.Extension<qzsim::SystemService>(); }

// Sends `image` block by block; the answers' command bytes.
std::vector<uint8_t> SendImage(qzsim::DeviceModel& m, const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> answers;
    size_t at = 0;
    for (uint32_t n = 0;; ++n) {
        const size_t left = image.size() - at;
        // A length that is a multiple of 54 ends on a full block: 108 bytes give two blocks, with
        // no empty one after them.
        const bool last = left <= 54;
        const size_t take = last ? left : 54;
        auto s = Send(m, 0x0E, Block(n | (last ? 0x80000000u : 0), image.data() + at, take));
        // A missing answer is noted as 0. Sending goes on after a refusal or a lost answer, so
        // there is one entry per block.
        answers.push_back(s.answer.empty() ? 0 : s.answer[2]);
        at += take;
        if (last) return answers;
    }
}

TEST(DevsimSystem, SystemCommandsAreAcknowledgedAndRestartTheDevice)
{
    for (uint8_t what : {1, 2, 3, 10}) {
        SCOPED_TRACE(int(what));
        // A fresh device for each command, so that the restart count of 1 belongs to this command
        // alone.
        qzsim::DeviceModel m;
        auto s = Send(m, 0x02, SystemCommand(what));
        ASSERT_FALSE(s.answer.empty());
        EXPECT_EQ(s.answer[2], 0x02);
        EXPECT_TRUE(s.action.unplug);
        EXPECT_EQ(s.action.replugAfter, std::chrono::milliseconds(1000));
        EXPECT_EQ(System(m).restarts(), 1u);
    }
    qzsim::DeviceModel m;
    // 4 is none of the known codes; the answer is 0x02 with the error bit, 0x82, and the device
    // stays on the bus.
    auto unknown = Send(m, 0x02, SystemCommand(4));
    EXPECT_EQ(unknown.answer[2], 0x82);
    EXPECT_FALSE(unknown.action.unplug);
    // Other direct commands do not restart.
    std::vector<uint8_t> stop(55, 0);
    stop[0] = 7;
    EXPECT_FALSE(Send(m, 0x02, stop).action.unplug);
}

TEST(DevsimSystem, FactoryDefaultsRestoreSettingsAndFunctionsResetKeepsThem)
{
    // Both commands run against the same changed function entry and parameter: 1 must put both
    // back, 3 must leave both alone.
    for (uint8_t what : {1, 3}) {
        SCOPED_TRACE(int(what));
        qzsim::DeviceModel m;
        auto* config = m.Extension<qzsim::ConfigService>();
        std::array<uint8_t, 52> record{};
        record[0] = 0x42;
        config->Store(5, record);
        m.parameters()[11] = 777;
        Send(m, 0x02, SystemCommand(what));
        EXPECT_EQ(config->functions()[5].used, what == 3);
        EXPECT_EQ(m.parameters()[11], what == 3 ? 777 : 0);
    }
}

TEST(DevsimSystem, FaultsKeepTheDeviceOnTheBus)
{
    qzsim::DeviceModel m;
    System(m).options().restart = false;
    auto s = Send(m, 0x02, SystemCommand(3));
    EXPECT_EQ(s.answer[2], 0x02);
    EXPECT_FALSE(s.action.unplug);
    // The command is still recorded as carried out; only the restart is left out.
    EXPECT_EQ(System(m).systemCommands(), std::vector<uint8_t>{3});

    qzsim::DeviceModel refused;
    qzsim::Fault f;
    f.kind = qzsim::FaultKind::ErrorAnswer;
    f.command = 0x02;
    f.objectId = 9;
    // The fault's own code must come back in byte 4, and the refused command must leave neither a
    // record nor a restart.
    f.code = 33;
    refused.AddFault(f);
    auto r = Send(refused, 0x02, SystemCommand(1));
    EXPECT_EQ(r.answer[2], 0x82);
    EXPECT_EQ(r.answer[4], 33);
    EXPECT_FALSE(r.action.unplug);
    EXPECT_TRUE(System(refused).systemCommands().empty());
}

TEST(DevsimSystem, ADeviceWithABootLoaderRestartsThroughIt)
{
    qzsim::DeviceModel m;
    auto device = qzsim::FirmwareDevice::Install(m);
    auto s = Send(m, 0x02, SystemCommand(3));
    EXPECT_EQ(s.answer[2], 0x02);
    EXPECT_TRUE(s.action.unplug);
    // The time off the bus still comes from the system options, because it is set after the boot
    // loader's restart hook has run.
    EXPECT_EQ(s.action.replugAfter, std::chrono::milliseconds(1000));
    EXPECT_EQ(device->restarts(), 1u);
    EXPECT_FALSE(m.bootLoaderMode());
}

TEST(DevsimProfinet, AnImageInOrderIsTakenOverAndBlock30ReportsItsVersion)
{
    qzsim::DeviceModel m(qzsim::MakeProfile("profinet"));
    const uint8_t version[6] = {'V', 2, 2, 0, 5, 0};
    const auto image = qzsim::fwmap::MakeProfinetImage(version, 200);  // 4 blocks, 38 bytes in the last
    const auto answers = SendImage(m, image);
    EXPECT_EQ(answers, (std::vector<uint8_t>{0x0E, 0x0E, 0x0E, 0x0E}));
    EXPECT_EQ(System(m).profinetRestarts(), 1u);
    std::vector<uint8_t> expected = image;
    // Four blocks carry 4 * 54 = 216 bytes, so the installed image is the 200 bytes sent plus 16
    // zeros of padding.
    expected.resize(216, 0);
    EXPECT_EQ(System(m).installedProfinetImage(), expected);
    const auto& b30 = m.infoBlocks()[30];
    EXPECT_EQ(std::vector<uint8_t>(b30.begin() + 42, b30.begin() + 48), std::vector<uint8_t>(version, version + 6));
}

TEST(DevsimProfinet, GapsRepeatsForeignImagesAndDevicesWithoutModuleAreRefused)
{
    const uint8_t version[6] = {'V', 3, 0, 0, 1, 0};
    const auto image = qzsim::fwmap::MakeProfinetImage(version, 200);
    {
        qzsim::DeviceModel m(qzsim::MakeProfile("profinet"));
        EXPECT_EQ(Send(m, 0x0E, Block(0, image.data(), 54)).answer[2], 0x0E);
        // Block 2 arrives while block 1 is expected. The refusal drops what was gathered, so the
        // next image has to begin at block 0 again.
        EXPECT_EQ(Send(m, 0x0E, Block(0x80000002u)).answer[2], 0x8E);  // gap
        EXPECT_EQ(Send(m, 0x0E, Block(0, image.data(), 54)).answer[2], 0x0E);
        EXPECT_EQ(Send(m, 0x0E, Block(1, image.data() + 54, 54)).answer[2], 0x0E);
        // Block 2 is expected by now, so block 1 sent again is refused even though its content is
        // the same.
        EXPECT_EQ(Send(m, 0x0E, Block(1, image.data() + 54, 54)).answer[2], 0x8E);  // repeat
        EXPECT_EQ(System(m).profinetRestarts(), 0u);
    }
    {
        qzsim::DeviceModel m(qzsim::MakeProfile("profinet"));
        // 100 bytes make two blocks. The first is accepted, since the content is checked only
        // after the last one, so the refusal shows in the last answer.
        std::vector<uint8_t> foreign(100, 0x33);
        EXPECT_EQ(SendImage(m, foreign).back(), 0x8E);
        // Byte 43 is the second of the six version bytes that start at 42.
        EXPECT_EQ(m.infoBlocks()[30][43], 2);  // the module keeps its firmware
        System(m).options().checkProfinetImage = false;
        // The same image passes once the check is off, which shows that its content was the only
        // reason for the refusal.
        EXPECT_EQ(SendImage(m, foreign).back(), 0x0E);
    }
    {
        qzsim::DeviceModel m;  // no PROFINET module
        // The block itself is well formed, so the error can only come from the missing module.
        auto s = Send(m, 0x0E, Block(0x80000000u));
        EXPECT_EQ(s.answer[2], 0x8E);
        EXPECT_EQ(s.answer[4], qzsim::kErrUnknownObject);
    }
}

TEST(DevsimProfinet, AFaultAtBlockNHitsThatBlockOnly)
{
    qzsim::DeviceModel m(qzsim::MakeProfile("profinet"));
    qzsim::Fault f;
    f.kind = qzsim::FaultKind::NoAnswer;
    f.command = 0x0E;
    // For command 0x0E the fault's object id is matched with the block number.
    f.objectId = 2;
    m.AddFault(f);
    const uint8_t version[6] = {'V', 2, 2, 0, 5, 0};
    const auto image = qzsim::fwmap::MakeProfinetImage(version, 200);
    // The answer to block 2 is lost; the module took the block.
    EXPECT_EQ(SendImage(m, image), (std::vector<uint8_t>{0x0E, 0x0E, 0, 0x0E}));
    // All four blocks reached the module. Had it missed block 2, block 3 would have been a gap and
    // been answered with 0x8E.
    EXPECT_EQ(System(m).profinetBlocks().size(), 4u);
}

}  // namespace
