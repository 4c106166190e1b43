// The system commands: the message each menu item queues, the queue holding exactly that one
// message afterwards, the wait window, and the questions that may stop it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StagedTexts.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/Texts.h"
#include "transfer/Transfer.h"
#include "update/SystemCommands.h"

namespace {

class SystemCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseStagedTexts();
        MessageQueue = TMessageQueue{};
        SaveResetState = 0;
        MainFlags = TMainFlags{};
        SetDeviceWaitWindow([this](const std::u16string& text) {
            // What the main loop sees while the window waits.
            waits.push_back({text, MessageQueue.Count, SaveResetState, MainFlags.FactoryResetCountdown});
        });
    }
    void TearDown() override
    {
        SetDeviceWaitWindow(nullptr);
        MessageQueue = TMessageQueue{};
        SaveResetState = 0;
        MainFlags = TMainFlags{};
    }
    // Three commands still pending (KO reset, stop, start), the oldest already sent.
    static void FillQueue()
    {
        MessageQueue = TMessageQueue{};
        for (uint8_t sub : {6, 7, 1}) {
            DeviceMessage m = MakeRequest(0x02, 55);
            m[4] = sub;
            QueueMessage(m);
        }
        NoteOldestSent();
    }
    void ExpectOnlyQueued(uint8_t subCommand)
    {
        ASSERT_EQ(MessageQueue.Count, 1);
        const DeviceMessage& m = MessageQueue.Slots[0];
        EXPECT_EQ(m[1], 0xBB);
        EXPECT_EQ(m[2], 0x02);
        EXPECT_EQ(m[3], 55);
        EXPECT_EQ(m[4], 9);
        EXPECT_EQ(m[5], subCommand);
        for (size_t i = 6; i < kDeviceMessageSize; ++i) EXPECT_EQ(m[i], 0) << "byte " << i;
    }

    struct Wait {
        std::u16string text;
        int32_t queued;
        uint16_t saveReset;
        int16_t countdown;
    };
    std::vector<Wait> waits;
    ScriptedPrompts prompts;
};

TEST_F(SystemCommands, EachSubCommandReplacesTheQueueAndWaitsForTheDevice)
{
    for (uint16_t sub : {1, 2, 3, 10}) {
        SCOPED_TRACE(sub);
        FillQueue();
        waits.clear();
        QueueSystemCommand(sub);
        ExpectOnlyQueued(uint8_t(sub));
        EXPECT_EQ(MessageQueue.SentAwaitingAck, 0);  // the KO reset's acknowledge removes nothing now
        EXPECT_EQ(SaveResetState, 1);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].text, StatText(29));
        EXPECT_EQ(waits[0].queued, 1);  // the command is in the queue before the window waits
        EXPECT_EQ(waits[0].saveReset, 1);
    }
    EXPECT_TRUE(prompts.shown.empty());  // the clears and the plain command ask nothing
}

TEST_F(SystemCommands, OnlyTheLowByteOfTheSubCommandIsSent)
{
    EXPECT_EQ(MakeSystemCommand(0x0103)[5], 3);
    EXPECT_EQ(MakeSystemCommand(0x0103)[0], 0);  // the transport numbers the message
}

TEST_F(SystemCommands, FactoryDefaultsOnlyAfterYesAndThenCountsTwoOfflineEdges)
{
    struct Case {
        MsgResult answer;
        bool sent;
    };
    for (const Case c : {Case{MsgResult::Cancel, false}, Case{MsgResult::No, false}, Case{MsgResult::Yes, true}}) {
        SCOPED_TRACE(int(c.answer));
        FillQueue();
        SaveResetState = 2;  // a reset question pending for a later save stays as it is
        MainFlags.FactoryResetCountdown = 0;
        waits.clear();
        prompts.Clear();
        prompts.Answer(c.answer);
        EXPECT_EQ(RunFactoryDefaults(), c.sent);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
        EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesCancel);
        EXPECT_EQ(prompts.shown[0].text, StatText(12));
        if (!c.sent) {
            EXPECT_EQ(MessageQueue.Count, 3);
            EXPECT_EQ(SaveResetState, 2);
            EXPECT_EQ(MainFlags.FactoryResetCountdown, 0);
            EXPECT_TRUE(waits.empty());
            continue;
        }
        ExpectOnlyQueued(1);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].countdown, 2);  // set before the device can go away
        EXPECT_EQ(waits[0].saveReset, 1);
    }
}

TEST_F(SystemCommands, ResetOnlyAfterYes)
{
    for (MsgResult answer : {MsgResult::No, MsgResult::Cancel, MsgResult::Yes}) {
        SCOPED_TRACE(int(answer));
        FillQueue();
        SaveResetState = 0;
        waits.clear();
        prompts.Clear();
        prompts.Answer(answer);
        const bool yes = answer == MsgResult::Yes;
        EXPECT_EQ(RunDeviceReset(), yes);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, MsgKind::Question);
        EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(prompts.shown[0].text, StatText(74));
        EXPECT_EQ(MainFlags.FactoryResetCountdown, 0);
        if (yes) {
            ExpectOnlyQueued(3);
            EXPECT_EQ(waits.size(), 1u);
        } else {
            EXPECT_EQ(MessageQueue.Count, 3);
            EXPECT_EQ(SaveResetState, 0);
            EXPECT_TRUE(waits.empty());
        }
    }
}

}  // namespace
