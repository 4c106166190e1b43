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
