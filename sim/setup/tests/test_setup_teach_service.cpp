// The simulated device's setup teach, spoken to with raw messages.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "DeviceModel.h"
#include "setup/SetupTeachService.h"
#include "tests/RawMessages.h"

using namespace qzsim;
using qzsim::test::Ask;
using qzsim::test::Request;

namespace {

// Builds a teach payload of `length` bytes, at least 1. The guards let a shortened message be made
// without writing past its end.
std::vector<uint8_t> SetupTeach(uint8_t length = 55)
{
    std::vector<uint8_t> p(length, 0);
    p[0] = 8;
    if (length > 2) p[1] = p[2] = 0xFF;
    if (length > 16) p[16] = 1;  // mode
    return p;
}

// The status record starts at message byte 4 and the angle lies at offset 6 in it, so at bytes 10
// to 13, lowest byte first. For example 1F EF FF FF gives -4321.
int32_t ObjectAngle(const std::vector<uint8_t>& status)
{
    return int32_t(uint32_t(status[10]) | (uint32_t(status[11]) << 8) | (uint32_t(status[12]) << 16) |
                   (uint32_t(status[13]) << 24));
}

TEST(SimSetupTeach, AcknowledgedThenScanningThenOkWithTheAngle)
{
    DeviceModel m;
    m.Locked([](DeviceModel& d) {
        // A negative angle shows that the sign survives the way through the status bytes.
        d.Extension<SetupTeachService>()->measuredAngle() = -4321;
        d.Extension<SetupTeachService>()->pollsUntilResult() = 2;
    });
    const auto ack = Ask(m, 0x02, SetupTeach());
    EXPECT_EQ(ack[2], 0x02);
    EXPECT_EQ(ack[4], 8);

    // Two polls are set, so two answers report scanning with neither OK nor KO, and the third
    // brings the result.
    for (int i = 0; i < 2; ++i) {
        const auto s = Ask(m, 0x21, {});
        EXPECT_EQ(s[4] & 0x02, 0x02) << i;  // scanning
        EXPECT_EQ(s[4] & 0x18, 0) << i;
    }
    const auto done = Ask(m, 0x21, {});
    EXPECT_EQ(done[4] & 0x02, 0);
    EXPECT_EQ(done[4] & 0x08, 0x08);
    EXPECT_EQ(ObjectAngle(done), -4321);
    // The result stays.
    EXPECT_EQ(Ask(m, 0x21, {})[4] & 0x08, 0x08);

    m.Locked([](DeviceModel& d) {
        const auto& got = d.Extension<SetupTeachService>()->received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][0], 8);
        EXPECT_EQ(got[0][16], 1);
    });
}

TEST(SimSetupTeach, NoToolGivesKoAndANewTeachClearsTheLastResult)
{
    DeviceModel m;
    m.Locked([](DeviceModel& d) {
        d.Extension<SetupTeachService>()->toolPresent() = false;
        d.Extension<SetupTeachService>()->pollsUntilResult() = 0;
    });
    Ask(m, 0x02, SetupTeach());
    const auto s = Ask(m, 0x21, {});
    // The mask 0x18 takes OK and KO together, so 0x10 means KO set and OK clear.
    EXPECT_EQ(s[4] & 0x18, 0x10);

    Ask(m, 0x02, SetupTeach());
    // Reads the state directly instead of asking for it: with zero polls the next status request
    // would already set KO again.
    m.Locked([](DeviceModel& d) { EXPECT_EQ(d.status().stateBits & 0x18, 0); });
}

TEST(SimSetupTeach, MessageWithoutTheRecordIsRefused)
{
    DeviceModel m;
    // Ten bytes hold the sub-command but not the 55 the record needs, and the refused message must
    // not be recorded either.
    const auto answer = Ask(m, 0x02, SetupTeach(10));
    EXPECT_EQ(answer[2] & 0x80, 0x80);
    EXPECT_EQ(answer[4], kErrBadRequest);
    m.Locked([](DeviceModel& d) { EXPECT_TRUE(d.Extension<SetupTeachService>()->received().empty()); });
}

TEST(SimSetupTeach, OtherDirectCommandsStillServed)
{
    DeviceModel m;
    // Sub-command 7 is not a setup teach, so it goes to the earlier handler, which echoes it in
    // byte 4, and is not recorded.
    const auto ack = Ask(m, 0x02, {7, 0xFF, 0xFF});
    EXPECT_EQ(ack[2], 0x02);
    EXPECT_EQ(ack[4], 7);
    m.Locked([](DeviceModel& d) { EXPECT_TRUE(d.Extension<SetupTeachService>()->received().empty()); });
}

// One teach and its result: the object angle, or nullopt for KO.
std::optional<int32_t> TeachOnce(DeviceModel& m)
{
    // Needs `pollsUntilResult` at 0; otherwise the first status would still report scanning, with
    // neither result bit set, and the KO check below would fail.
    Ask(m, 0x02, SetupTeach());
    const auto s = Ask(m, 0x21, {});
    if (s[4] & 0x08) return ObjectAngle(s);
    EXPECT_EQ(s[4] & 0x10, 0x10);
    return std::nullopt;
}

TEST(SimSetupTeach, SequenceIsTakenInTurnAndRepeats)
{
    DeviceModel m;
    m.Locked([](DeviceModel& d) {
        auto* setup = d.Extension<SetupTeachService>();
        setup->pollsUntilResult() = 0;
        setup->sequence() = {{true, 11180}, {false, 0}, {true, -5904}};
    });
    const std::optional<int32_t> expected[] = {11180, std::nullopt, -5904, 11180, std::nullopt};
    // Five teaches over three entries: the fourth starts again at 11180 and the fifth gives KO
    // again, so a KO entry uses up its turn like any other.
    for (const auto& e : expected) EXPECT_EQ(TeachOnce(m), e);
}

TEST(SimSetupTeach, GeometryMeasuresToolsFromTheDeviceSide)
{
    // Pivot 50 mm above the axis, wand perpendicular at 90 degrees, foot at 100 mm: a tool of
    // 120 mm is met 21.80 degrees before the perpendicular, one of 80 mm as far behind it.
    const auto m = MeasureTools(50, 90, 100, {120, 100, 80, 130});
    // The fourth tool, 130 mm, gives atan(30 / 50) = 30.96 degrees, so 59.04. The results keep the
    // order of the lengths passed in, not the order of the angles.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].angle, 6820);
    EXPECT_EQ(m[1].angle, 9000);
    EXPECT_EQ(m[2].angle, 11180);
    EXPECT_EQ(m[3].angle, 5904);
    for (const auto& x : m) EXPECT_TRUE(x.toolPresent);
}

}  // namespace
