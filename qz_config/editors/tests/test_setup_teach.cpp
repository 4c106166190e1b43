// The setup-teach message as the device receives it, and its place in the queue.
#include <gtest/gtest.h>

#include <cstring>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "editors/SetupTeach.h"
#include "link/DeviceIdentity.h"
#include "link/MessageQueue.h"

namespace {

// Checks the setup-teach message byte by byte, then how it enters the queue. Each test starts from
// image defaults overlaid with known header values, an empty queue and no pending result target.
// These are globals shared with the code under test, so SetUp puts them back before every test.
// The builder is called directly to inspect single bytes, while the queue test goes through
// QueueSetupTeachWith and reads the globals afterwards.
class SetupTeachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FamilyFlag10 = 0;
        SetImageDefaults();
        ConfigHeader& h = CurrentImage.Header;
        h.DefaultMode = 3;
        h.DefaultBackMode = 2;
        h.DefaultBackAngle = -1234;
        h.DefaultAreaRel = 1;
        h.DefaultAngle = 4500;
        h.DefaultTolerance = 150;
        h.DefaultIntensity = 5;
        h.DefaultOut1Funktion = 1;
        h.DefaultOut2Funktion = 2;
        h.DefaultOut3Funktion = 3;
        h.DefaultOut4Funktion = 4;
        h.DefaultArea1a = -100;
        h.DefaultArea1b = 200;
        h.DefaultArea2a = -300;
        h.DefaultArea2b = 400;
        MessageQueue.Count = 0;
        TeachResultTarget = -1;
    }
    // The flag outlives the fixture and the intensity test leaves it at 1, so it is cleared for
    // whatever test runs next.
    void TearDown() override { FamilyFlag10 = 0; }

    // Low byte first: -1234 travels as 2E FB, which joins to 64302 and wraps to -1234 in the cast.
    static int16_t I16(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }
    static int32_t I32(const uint8_t* p)
    {
        // Each byte is widened to unsigned before shifting, since a top byte of 0x80 or more would
        // not fit a signed int after the shift by 24.
        return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
    }
};

TEST_F(SetupTeachTest, MessageBytes)
{
    uint8_t m[63];
    // The filler tells a byte the builder left alone from one it wrote as zero; the check of m[0]
    // depends on it.
    std::memset(m, 0xEE, sizeof m);
    BuildSetupTeachMessage(2, m);
    EXPECT_EQ(m[0], 0xEE);  // the transport's sequence number
    EXPECT_EQ(m[1], 0xBB);
    EXPECT_EQ(m[2], 0x02);
    EXPECT_EQ(m[3], 0x37);
    EXPECT_EQ(m[4], 8);
    EXPECT_EQ(m[5], 0xFF);
    EXPECT_EQ(m[6], 0xFF);
    EXPECT_EQ(m[7], 0);   // empty name
    EXPECT_EQ(m[20], 1);  // mode 1 in place of the default mode
    EXPECT_EQ(m[21], 2);  // default return mode
    EXPECT_EQ(I16(m + 22), -1234);
    EXPECT_EQ(m[24], 1);         // default flags
    EXPECT_EQ(I16(m + 25), -1);  // no next function
    EXPECT_EQ(I32(m + 27), 0);
    EXPECT_EQ(I16(m + 31), 4500);
    EXPECT_EQ(I16(m + 33), 150);
    EXPECT_EQ(m[35], 3);  // index 2 of the eight-step scale, not the stored default 5
    EXPECT_EQ(I32(m + 36), 0);
    EXPECT_EQ(I32(m + 40), 0);
    EXPECT_EQ(m[44], 1);
    EXPECT_EQ(m[45], 2);
    EXPECT_EQ(m[46], 3);
    EXPECT_EQ(m[47], 4);
    EXPECT_EQ(I16(m + 48), -100);
    EXPECT_EQ(I16(m + 50), 200);
    EXPECT_EQ(I16(m + 52), -300);
    EXPECT_EQ(I16(m + 54), 400);
    EXPECT_EQ(I16(m + 56), -1);  // no next function on KO
    EXPECT_EQ(m[58], 2);         // return mode on KO
}

TEST_F(SetupTeachTest, IntensityCodeOfTheShownIndex)
{
    struct Case {
        int small;
        int32_t index;
        // Codes do not rise with the index: the last step gives 1 on both scales, and -1 gives 0.
        uint8_t code;
    } cases[] = {{0, -1, 0}, {0, 0, 0}, {0, 7, 1}, {1, 1, 3}, {1, 2, 5}, {1, 3, 1}, {1, -1, 0}};
    for (const Case& c : cases) {
        FamilyFlag10 = c.small;
        uint8_t m[63] = {};
        BuildSetupTeachMessage(c.index, m);
        EXPECT_EQ(m[35], c.code) << "small " << c.small << " index " << c.index;
    }
}

TEST_F(SetupTeachTest, QueuedAloneAndReplacedByTheNext)
{
    DeviceMessage other;
    other.bytes[2] = 0x02;
    other.bytes[4] = 1;
    ReplaceQueuedMessages(&other, 1);
    QueueMessage(other);
    // With fewer than two messages waiting, the later count of 1 would not show that the queue was
    // replaced.
    ASSERT_EQ(MessageQueue.Count, 2);

    QueueSetupTeachWith(SETUP_TARGET_TEST_SCAN, 0);
    EXPECT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0].bytes[4], 8);
    EXPECT_EQ(TeachResultTarget, 0x2004);

    QueueSetupTeachWith(SETUP_TARGET_3TOOL_2, 0);
    EXPECT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(TeachResultTarget, 0x2002);
}

}  // namespace
