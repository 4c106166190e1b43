// The queue of short commands.
#include <gtest/gtest.h>

#include <cstring>

#include "LinkFixture.h"
#include "link/MessageQueue.h"

namespace {

DeviceMessage Direct(uint8_t sub, uint8_t marker)
{
    DeviceMessage m = MakeRequest(0x02, 55);
    m[4] = sub;
    m[10] = marker;
    return m;
}

class MessageQueueTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    void SetUp() override
    {
        ResetLinkState();
        LinkDebugOutput = [this](const std::string& l) { lines.push_back(l); };
    }
    void TearDown() override { ResetLinkState(); }
};

}  // namespace

TEST_F(MessageQueueTest, MessagesMoveUpOldestStaysNextToBeSent)
{
    QueueMessage(Direct(3, 1));
    EXPECT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][10], 1);
    QueueMessage(Direct(3, 2));
    QueueMessage(Direct(3, 3));
    QueueMessage(Direct(4, 4));
    ASSERT_EQ(MessageQueue.Count, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(MessageQueue.Slots[k][10], 4 - k);
    EXPECT_EQ(MessageQueue.Slots[MessageQueue.Count - 1][10], 1);  // sent next
    EXPECT_EQ(lines.front(), "* Cmd: 3 MsgCnt: 0");
    EXPECT_EQ(lines.back(), "* Cmd: 4 MsgCnt: 3");
}

TEST_F(MessageQueueTest, AFifthMessageBecomesASingleStepStop)
{
    for (uint8_t i = 1; i <= 4; ++i) QueueMessage(Direct(3, i));
    const DeviceMessage fifth = Direct(4, 5);
    QueueMessage(fifth);
    ASSERT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][4], 5);
    DeviceMessage expected = fifth;
    expected[4] = 5;
    EXPECT_EQ(0, std::memcmp(MessageQueue.Slots[0].data(), expected.data(), 63));
    EXPECT_EQ(lines.back(), "* Cmd: 4 MsgCnt: 4");  // as passed, count before the call
}

TEST_F(MessageQueueTest, DirectWritersReplaceEverythingPendingInSendingOrder)
{
    QueueMessage(Direct(3, 1));
    QueueMessage(Direct(3, 2));
    const DeviceMessage cluster[3] = {Direct(1, 10), Direct(1, 11), Direct(1, 12)};
    ReplaceQueuedMessages(cluster, 3);
    ASSERT_EQ(MessageQueue.Count, 3);
    EXPECT_EQ(MessageQueue.Slots[2][10], 10);  // sent first
    EXPECT_EQ(MessageQueue.Slots[0][10], 12);
    const DeviceMessage stop = Direct(7, 20);
    ReplaceQueuedMessages(&stop, 1);
    EXPECT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][10], 20);
}

// A writer that replaces the queue (Go Pos, single scan, teach, KO reset and the like) may drop
// the steps still queued, but never a step stop: a step that went out before would run on. The
// stop goes out first, then the new messages in their order.
TEST_F(MessageQueueTest, AReplacementKeepsAQueuedStepStopAheadOfTheNewMessages)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> queued;  // sub-commands, oldest first
        int replacing;                // how many new messages (1, or 3 for a cluster)
        std::vector<int> after;       // sub-commands, oldest first; 1 marks a new message
    } rows[] = {
        {"a step stop alone", {5}, 1, {5, 1}},
        {"a step and its stop", {3, 5}, 1, {5, 1}},
        {"a stop, then a new step", {5, 4}, 1, {5, 1}},
        {"steps only", {3, 3}, 1, {1}},
        {"another command", {6}, 1, {1}},
        {"a cluster start behind a stop", {3, 5}, 3, {5, 1, 1, 1}},
        {"nothing", {}, 3, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        for (uint8_t sub : row.queued) QueueMessage(Direct(sub, 0));
        const DeviceMessage messages[3] = {Direct(1, 10), Direct(1, 11), Direct(1, 12)};
        ReplaceQueuedMessages(messages, row.replacing);
        std::vector<int> after;
        for (int k = MessageQueue.Count - 1; k >= 0; --k) after.push_back(MessageQueue.Slots[k][4]);
        EXPECT_EQ(after, row.after);
        // The new messages keep their sending order behind the stop.
        for (int i = 0; i < row.replacing; ++i) EXPECT_EQ(MessageQueue.Slots[row.replacing - 1 - i][10], 10 + i);
        EXPECT_EQ(MessageQueue.SentAwaitingAck, 0);
    }
}
