// The direct commands of manual mode, byte by byte, and what they leave in the message queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "link/MessageQueue.h"
#include "manual/ManualCommands.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both ends are included, hence the + 1: Range(m, 1, 6) gives six bytes. The indexes in the tests
// are thus byte positions in the message.
Bytes Range(const DeviceMessage& m, size_t from, size_t to) { return Bytes(m.bytes + from, m.bytes + to + 1); }

// Sets a known default function in the header, because the stop, KO reset and single scan commands
// are built from it. The image, the queue and the teach target are globals, so each test starts
// them anew.
class ManualCommands : public ::testing::Test {
protected:
    // Taken when the fixture is constructed, before SetUp overwrites the flag; TearDown puts it
    // back for the tests that follow.
    int savedFamily10 = FamilyFlag10;

    void SetUp() override
    {
        FamilyFlag10 = 0;
        CurrentImage = ConfigImage{};
        ConfigHeader& h = CurrentImage.Header;
        h.DefaultMode = 1;
        h.DefaultBackMode = 0;
        h.DefaultBackAngle = 0;
        h.DefaultAreaRel = 0;
        // Angles are held in hundredths of a degree: 270.00 is 27000, or 0x6978, and goes out as
        // 78 69.
        h.DefaultAngle = 27000;
        h.DefaultTolerance = 300;
        h.DefaultIntensity = 0;
        h.DefaultOut1Funktion = 1;
        h.DefaultOut2Funktion = 2;
        h.DefaultOut3Funktion = 2;
        h.DefaultOut4Funktion = 1;
        MessageQueue = TMessageQueue{};
        TeachResultTarget = -1;
    }
    void TearDown() override
    {
        FamilyFlag10 = savedFamily10;
        MessageQueue = TMessageQueue{};
        TeachResultTarget = -1;
    }

    // The queued messages, oldest (sent first) first.
    static std::vector<DeviceMessage> Queued()
    {
        std::vector<DeviceMessage> out;
        // The oldest message sits in the highest used slot, so the walk runs downwards. Slots[0]
        // is the latest one, which the tests read directly after a command.
        for (int k = MessageQueue.Count - 1; k >= 0; --k) out.push_back(MessageQueue.Slots[k]);
        return out;
    }

    static void UseFunction(int n, uint16_t flags)
    {
        FunctionRecord& f = CurrentImage.Functions[n];
        f.Used = 1;
        f.Flags = flags;
        f.Mode = 0;
        // A different angle for each function, so a message built from the wrong record or sent in
        // the wrong order does not match.
        f.ObjectAngle = 1000 + n;
        f.NextFunction = -1;
        f.NextFunctionKO = -1;
    }
};

// The default function of the header as every stop, KO reset and single scan starts from it.
TEST_F(ManualCommands, StopAndKoResetCarryTheFullDefaultFunctionOfTheLiveHeader)
{
    struct Case {
        void (*queue)();
        uint8_t sub;
    };
    // Both commands must give the same 63 bytes except for the sub-command in byte 4, so one set
    // of expectations serves both.
    for (const Case& c : {Case{QueueStopCommand, MCMD_STOP}, Case{QueueKoResetCommand, MCMD_KO_RESET}}) {
        SCOPED_TRACE(int(c.sub));
        MessageQueue.Count = 3;  // anything pending is dropped
        c.queue();
        ASSERT_EQ(MessageQueue.Count, 1);
        const DeviceMessage& m = MessageQueue.Slots[0];
        // Bytes 5 and 6, where a stored function's start carries its number, are FF FF here, as no
        // stored function is meant.
        EXPECT_EQ(Range(m, 0, 6), (Bytes{0x00, 0xBB, 0x02, 0x37, c.sub, 0xFF, 0xFF}));
        EXPECT_EQ(Range(m, 7, 19), Bytes(13, 0));
        EXPECT_EQ(Range(m, 20, 26), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
        // Object angle 0 in four bytes, then the angle 27000 as 78 69, the tolerance 300 (0x012C)
        // as 2C 01, and the intensity.
        EXPECT_EQ(Range(m, 27, 35), (Bytes{0, 0, 0, 0, 0x78, 0x69, 0x2C, 0x01, 0x00}));
        EXPECT_EQ(Range(m, 36, 43), Bytes(8, 0));
        EXPECT_EQ(Range(m, 44, 47), (Bytes{1, 2, 2, 1}));
        EXPECT_EQ(Range(m, 48, 55), Bytes(8, 0));
        EXPECT_EQ(Range(m, 56, 62), (Bytes{0xFF, 0xFF, 0x00, 0, 0, 0, 0}));
    }

    // The header is read at the moment of the command: a changed default reaches the next stop,
    // and a negative return angle goes out in two's complement.
    CurrentImage.Header.DefaultAngle = 4500;
    CurrentImage.Header.DefaultBackAngle = -500;
    QueueStopCommand();
    // 4500 is 0x1194 and -500 is 0xFE0C, both sent low byte first.
    EXPECT_EQ(Range(MessageQueue.Slots[0], 31, 32), (Bytes{0x94, 0x11}));
    EXPECT_EQ(Range(MessageQueue.Slots[0], 22, 23), (Bytes{0x0C, 0xFE}));
}

TEST_F(ManualCommands, SingleScanWritesItsFieldsOverTheDefaultFunction)
{
    TSingleScan scan;
    scan.ModeIndex = 4;
    scan.ObjectAngle = -12.34;
    // This angle and the tolerance below go out as signed 16-bit hundredths, so the two values
    // test both ends of the range. The object angle has four bytes.
    scan.TeachAngle = -327.67;
    scan.Tolerance = 327.67;
    scan.IntensityIndex = 7;
    CurrentImage.Header.DefaultBackAngle = 900;  // the single scan returns by 0 whatever the default
    MessageQueue.Count = 3;                      // a pending cluster start is dropped
    QueueSingleScan(scan);
    ASSERT_EQ(MessageQueue.Count, 1);
    const DeviceMessage& m = MessageQueue.Slots[0];
    EXPECT_EQ(Range(m, 1, 6), (Bytes{0xBB, 0x02, 0x37, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(m[20], 4);
    EXPECT_EQ(Range(m, 22, 23), (Bytes{0, 0}));
    EXPECT_EQ(Range(m, 27, 30), (Bytes{0x2E, 0xFB, 0xFF, 0xFF}));  // -1234
    EXPECT_EQ(Range(m, 31, 32), (Bytes{0x01, 0x80}));              // -32767
    EXPECT_EQ(Range(m, 33, 34), (Bytes{0xFF, 0x7F}));              // 32767
    EXPECT_EQ(m[35], 1);                                           // the highest intensity's code
    // A plain scan leaves no target for a teach result; the teach command sets one.
    EXPECT_EQ(TeachResultTarget, -1);

    // With no mode selected the default function's mode stays (not 0xFF).
    scan.ModeIndex = -1;
    QueueSingleScan(scan);
    EXPECT_EQ(MessageQueue.Slots[0][20], 1);
}

TEST_F(ManualCommands, IntensityCodesFollowTheFamilyScale)
{
    struct Case {
        int family10;
        std::vector<uint8_t> codes;
    };
    // The list has four items with the flag set and eight without. The last item has code 1 in
    // both, so the code cannot be had by counting up from the index.
    for (const Case& c : {Case{1, {0, 3, 5, 1}}, Case{0, {0, 2, 3, 4, 5, 6, 7, 1}}}) {
        FamilyFlag10 = c.family10;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            TSingleScan scan;
            scan.IntensityIndex = int32_t(i);
            scan.Tolerance = 1;
            EXPECT_EQ(BuildSingleScanCommand(scan)[35], c.codes[i]) << "family " << c.family10 << " item " << i;
        }
    }
}

TEST_F(ManualCommands, TeachAndGoToPositionAreSingleScansWithTheirOwnBytes)
{
    TSingleScan scan;
    scan.ModeIndex = 0;
    scan.ObjectAngle = 10;
    scan.TeachAngle = 270;
    scan.Tolerance = 3;
    scan.IntensityIndex = 2;

    QueueSingleScanTeach(scan);
    EXPECT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][4], MCMD_TEACH);
    EXPECT_EQ(TeachResultTarget, kManualTeachTarget);
    // Everything behind the sub-command serves as the pattern for the go-to-position commands
    // below, which are built from the same scan.
    const Bytes teachRecord = Range(MessageQueue.Slots[0], 5, 62);

    for (uint8_t mode : {uint8_t(2), uint8_t(3)}) {
        QueueGoPosition(scan, 95.5, mode);
        const DeviceMessage& m = MessageQueue.Slots[0];
        EXPECT_EQ(m[4], MCMD_START);
        EXPECT_EQ(m[20], mode);
        // The angle of the position, not the scan's object angle; the rest is the scan's.
        EXPECT_EQ(Range(m, 27, 30), (Bytes{0x4E, 0x25, 0, 0}));
        Bytes rest = Range(m, 5, 62);
        // Patches the mode and the angle into the pattern and compares the rest, so any other byte
        // that go-to-position changed would fail. The pattern begins at message byte 5, hence the
        // - 5.
        Bytes expected = teachRecord;
        expected[20 - 5] = mode;
        for (int k = 27; k <= 30; ++k) expected[k - 5] = m[k];
        EXPECT_EQ(rest, expected);
    }
}

TEST_F(ManualCommands, StepCommandsCarryOnlyDirectionAndSpeed)
{
    struct Case {
        double speed;
        int direction;
        uint8_t sub;
        uint8_t lo, hi;
    };
    // The speed loses its fraction (3.9 gives 3) and is held within 1 to 100: 0 and -7 give 1, 250
    // gives 100. NaN gives 1 too; it compares false with both limits and has no defined conversion
    // to an integer, so it needs care of its own. Direction 1 gives sub-command 3, while 0 and 2
    // give 4.
    const Case cases[] = {
        {20, 1, 3, 0x14, 0}, {20, 0, 4, 0x14, 0},
        {20, 2, 4, 0x14, 0}, {3.9, 1, 3, 3, 0},
        {100, 1, 3, 100, 0}, {1, 0, 4, 1, 0},
        {0, 1, 3, 1, 0},     {250, 0, 4, 100, 0},
        {-7, 1, 3, 1, 0},    {std::numeric_limits<double>::quiet_NaN(), 1, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " dir " << c.direction);
        DeviceMessage m;
        // Filled with a pattern first, so a byte that the builder leaves unset shows up as AA
        // where 0 is expected.
        std::memset(m.bytes, 0xAA, sizeof m.bytes);
        EXPECT_EQ(BuildStepCommand(c.speed, c.direction, m.bytes), 1);
        Bytes expected(63, 0);
        expected[1] = 0xBB;
        expected[2] = 0x02;
        expected[3] = 0x37;
        expected[4] = c.sub;
        expected[5] = c.lo;
        expected[6] = c.hi;
        EXPECT_EQ(Range(m, 0, 62), expected);
    }
}

TEST_F(ManualCommands, StepsAreAddedBehindPendingMessagesAndAFifthBecomesAStepStop)
{
    // Unlike stop or scan, the step commands do not clear the queue: the stop stays in front and
    // is sent first.
    QueueStopCommand();
    QueueStepCommand(20, 1);
    QueueStepStop();
    std::vector<DeviceMessage> q = Queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0][4], MCMD_STOP);
    EXPECT_EQ(q[1][4], MCMD_STEP_POS);
    EXPECT_EQ(Range(q[2], 1, 4), (Bytes{0xBB, 0x02, 0x37, 0x05}));
    EXPECT_EQ(Range(q[2], 5, 62), Bytes(58, 0));
    QueueStepCommand(20, 0);
    // The queue holds four messages by now. Instead of a fifth, everything pending is replaced by
    // one step stop, so no outdated step is carried out later. It keeps the refused step's speed,
    // 20 or 0x14, whereas a plain step stop has zeros there.
    QueueStepCommand(20, 1);
    q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(Range(q[0], 1, 6), (Bytes{0xBB, 0x02, 0x37, 0x05, 0x14, 0x00}));
}

TEST_F(ManualCommands, StoredFunctionStartsFollowTheClusterRules)
{
    UseFunction(7, 0);
    for (int n = 8; n < 12; ++n) UseFunction(n, uint16_t(FLAG_CLUSTER_MEMBER | ((n % 4) << 2)));
    for (int n = 0; n < 4; ++n) UseFunction(n, uint16_t(FLAG_CLUSTER_MEMBER | ((n % 4) << 2)));

    struct Case {
        int n;
        std::vector<int> sent;  // function numbers in the order they go out
    };
    // The place in the cluster is n % 4. Places 1 and 2 start alone; places 0 and 3 take 1 and 2
    // along behind them, so 11 sends 11, 9, 10. The sizes also show that each start drops the
    // messages of the one before.
    const Case cases[] = {{7, {7}}, {9, {9}}, {10, {10}}, {8, {8, 9, 10}}, {11, {11, 9, 10}}, {0, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        QueueStartFunction(c.n);
        const std::vector<DeviceMessage> q = Queued();
        ASSERT_EQ(q.size(), c.sent.size());
        for (size_t k = 0; k < q.size(); ++k) {
            DeviceMessage expected;
            BuildFunctionCommand(c.sent[k], MCMD_START, expected.bytes);
            // Manual mode's start carries the function number in bytes 5 and 6, low byte first.
            // The numbers here are below 256, so the high byte is 0.
            expected[5] = uint8_t(c.sent[k]);
            expected[6] = 0;
            EXPECT_EQ(Range(q[k], 1, 62), Range(expected, 1, 62)) << "message " << k;
        }
    }
    // No first-cluster mark from manual mode, also for the cluster at 0: byte 24 is the stored flags.
    QueueStartFunction(0);
    const std::vector<DeviceMessage> q = Queued();
    // The flags are the member bit 0x02 plus the place shifted left by two: place 1 gives 0x06,
    // place 2 gives 0x0A.
    EXPECT_EQ(q[0][24], 0x02);
    EXPECT_EQ(q[1][24], 0x06);
    EXPECT_EQ(q[2][24], 0x0A);
    EXPECT_EQ(TeachResultTarget, -1);
}

TEST_F(ManualCommands, StoredFunctionTeachRoutesToTheFunctionAndNoRowQueuesNothing)
{
    UseFunction(7, 0);
    for (int n = 8; n < 12; ++n) UseFunction(n, FLAG_CLUSTER_MEMBER);
    QueueTeachFunction(7);
    ASSERT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][4], MCMD_TEACH);
    EXPECT_EQ(TeachResultTarget, 7);
    QueueTeachFunction(8);
    // Three and not four: the teach of function 7 was dropped. A teach of the cluster's first
    // function sends three messages, yet the result goes to the function chosen, 8.
    ASSERT_EQ(MessageQueue.Count, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(MessageQueue.Slots[k][4], MCMD_TEACH);
    EXPECT_EQ(TeachResultTarget, 8);

    // Outside 0..511 (no selected row): the queue and the target stay as they are.
    for (int n : {-1, 512}) {
        // The refusal must come before the queue is cleared or the target set; otherwise the
        // pending teach of function 8 would be lost or its result routed elsewhere.
        QueueStartFunction(n);
        QueueTeachFunction(n);
        EXPECT_EQ(MessageQueue.Count, 3);
        EXPECT_EQ(TeachResultTarget, 8);
    }
}

}  // namespace
