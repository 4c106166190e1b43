// The transaction and the wait for an outstanding status answer.
#include <cstring>

#include "LinkFixture.h"
#include "link/DeviceCommands.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/MessageQueue.h"

#include <functional>
#include <string>
#include <vector>

using qzsim::FaultKind;

namespace {

DeviceMessage ParameterRead(uint16_t id)
{
    DeviceMessage m = MakeRequest(0x23, 2);
    m[4] = uint8_t(id);
    m[5] = uint8_t(id >> 8);
    return m;
}

}  // namespace

class TransactionTest : public LinkFixture {};

TEST_F(TransactionTest, AGoodAnswerFillsTheBufferAndLeavesTheRecord)
{
    ErrorInfo e{0, 5, 3, 2, 44, 9};
    uint8_t answer[63] = {};
    ASSERT_EQ(SendRequest(ParameterRead(28), answer, &e), 1);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.kind, 5);  // unchanged
    EXPECT_EQ(e.parameter, 44);
    EXPECT_EQ(answer[2], 0x23);
    EXPECT_EQ(answer[6], 0x21);
    EXPECT_EQ(AnswerLength, 10);
}

TEST_F(TransactionTest, OutcomesOfFaultyAnswers)
{
    struct Case {
        const char* name;
        FaultKind kind;
        uint8_t code;
        int32_t wantCode;
        int16_t wantSection;
        int16_t wantMode;
        int32_t wantParameter;
        uint32_t clockStep;
    };
    const Case cases[] = {
        {"error answer with parameter", FaultKind::ErrorAnswer, 21, 21, ERR_QZR, 1, 77, 0},
        {"error answer without parameter", FaultKind::ErrorAnswerNoParam, 21, 21, ERR_QZR, 1, 0, 0},
        {"error answer with code 0", FaultKind::ErrorAnswer, 0, kErrDeviceErrorWithoutCode, ERR_COMM, 0, 77, 0},
        {"foreign answer", FaultKind::Foreign, 0, 7, ERR_HOST, 0, -5, 0},
        {"no answer", FaultKind::NoAnswer, 0, 11, ERR_COMM, 0, -5, 1000},
        {"length byte 64", FaultKind::LengthByte64, 0, 7, ERR_COMM, 0, -5, 0},
        {"short report", FaultKind::ShortReport, 0, 7, ERR_COMM, 0, -5, 0},
    };
    for (const Case& c : cases) {
        qzsim::Fault f = MakeFault(c.kind, 0x23);
        f.code = c.code;
        f.section = 3;
        f.parameter = 77;
        AddFault(f);
        step = c.clockStep;
        ErrorInfo e{0, 0, 0, 0, -5, 0};
        uint8_t answer[63] = {};
        EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 0) << c.name;
        EXPECT_EQ(e.code, c.wantCode) << c.name;
        EXPECT_EQ(e.kind, KIND_ERROR) << c.name;
        EXPECT_EQ(e.section, c.wantSection) << c.name;
        EXPECT_EQ(e.mode, c.wantMode) << c.name;
        EXPECT_EQ(e.parameter, c.wantParameter) << c.name;
        EXPECT_EQ(e.extra, 0) << c.name;
        step = 0;
    }
}

TEST_F(TransactionTest, TheTimeOutIsReadFromTheInjectedClock)
{
    AddFault(MakeFault(FaultKind::NoAnswer, 0x03));
    step = 5000;  // 60 s pass in a dozen looks
    ErrorInfo e{};
    uint8_t answer[63] = {};
    const uint32_t start = now;
    DeviceMessage write = MakeRequest(0x03, 6);
    write[4] = 28;
    EXPECT_EQ(SendRequestTimed(write, answer, 60000, &e), 0);
    EXPECT_EQ(e.code, 11);
    EXPECT_GE(now - start, 60000u);
    EXPECT_LE(now - start, 80000u);
}

TEST_F(TransactionTest, AnAnswerInTheCycleThatPassedTheDeadlineIsATimeOut)
{
    const uint64_t fetchedBefore = HidReportsFetched;
    // The clock jumps past any deadline as soon as the answer has been fetched.
    SetTickSource([&] { return uint32_t(1000 + 20000 * (HidReportsFetched.load() - fetchedBefore)); });
    ErrorInfo e{};
    uint8_t answer[63] = {};
    EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 0);
    EXPECT_EQ(e.code, 11);
    EXPECT_EQ(e.section, ERR_COMM);
    EXPECT_EQ(answer[2], 0x23);  // the answer was fetched all the same
}

TEST_F(TransactionTest, ASendFailureReturnsAtOnceWithoutArmingADeadline)
{
    UsbClose(0, nullptr);
    TimeoutSlots[0] = 12345;
    ErrorInfo e{};
    uint8_t answer[63] = {};
    EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 0);
    EXPECT_EQ(e.code, HID_ERR_NOT_CONNECTED);
    EXPECT_EQ(e.section, ERR_COMM);
    EXPECT_EQ(e.mode, 0);
    EXPECT_EQ(TimeoutSlots[0], 12345u);
}

TEST_F(TransactionTest, OnlyTheLowNibbleMatchesAnAnswerToItsRequest)
{
    model->RegisterHandler(0x24, [](qzsim::DeviceModel&, const qzsim::SimMessage& r, qzsim::Reply& reply) {
        reply.Answer(r.payload(), 2, 0x40);  // 0x64: function not used
    });
    ErrorInfo e{};
    uint8_t answer[63] = {};
    DeviceMessage read = MakeRequest(0x24, 2);
    EXPECT_EQ(SendRequest(read, answer, &e), 1);
    EXPECT_EQ(answer[2], 0x64);
}

TEST_F(TransactionTest, ALateAnswerIsTheNextTransactionsForeignAnswer)
{
    qzsim::Fault late = MakeFault(FaultKind::Late, 0x2A);
    late.delay = std::chrono::milliseconds(500);
    AddFault(late);
    step = 5000;  // the 10 s deadline passes in a few looks, long before the late answer, however busy the machine
    const uint64_t received = HidReportsReceived;
    ErrorInfo e{};
    uint8_t answer[63] = {};
    DeviceMessage block = MakeRequest(0x2A, 1);
    block[4] = 2;
    EXPECT_EQ(SendRequest(block, answer, &e), 0);
    EXPECT_EQ(e.code, 11);
    step = 0;
    ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() > received; }));
    // The next request's own answer takes its time, so that it cannot replace the late one first.
    qzsim::Fault slow = MakeFault(FaultKind::Late, 0x23);
    slow.delay = std::chrono::milliseconds(1000);
    AddFault(slow);
    EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 0);
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.section, ERR_HOST);
}

TEST_F(TransactionTest, WaitPendingStatusAnswerSettlesTheStatusFirst)
{
    int error = 0;
    // Nothing outstanding: a waiting answer stays in the slot.
    DeviceMessage status = MakeRequest(0x21, 0);
    ASSERT_EQ(UsbSend(status.data(), 63, &error), 1);
    ASSERT_TRUE(Eventually([&] { return HidPoll(&error) == 1; }));
    EXPECT_EQ(WaitPendingStatusAnswer(), 1);
    EXPECT_EQ(HidPoll(&error), 1);

    // Outstanding: an acknowledge on the way is dropped, the status answer is consumed.
    DeviceMessage direct = MakeRequest(0x02, 3);
    direct[4] = 7;
    uint8_t msg[63];
    uint16_t len;
    UsbFetch(msg, &len, &error);
    const uint64_t received = HidReportsReceived;
    ASSERT_EQ(UsbSend(direct.data(), 63, &error), 1);
    ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() > received; }));
    ASSERT_EQ(UsbSend(status.data(), 63, &error), 1);
    LinkState.StatusAnswerPending = 1;
    EXPECT_EQ(WaitPendingStatusAnswer(), 1);
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
    // The parameter read that follows gets its own answer.
    ErrorInfo e{};
    uint8_t answer[63] = {};
    EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 1);

    // Never answered: 0 after 10 s on the clock, and nothing is outstanding any more.
    LinkState.StatusAnswerPending = 1;
    step = 1000;
    EXPECT_EQ(WaitPendingStatusAnswer(), 0);
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
}

// A transaction that starts while the acknowledge of the main loop's last command is still to
// come settles it first, as the loop would (the command leaves the queue, a step stop counts as
// arrived, an error answer waits for the loop to show it), and then takes its own answer. An
// acknowledge that never comes ends the wait after 10 s with the time-out, nothing in flight.
TEST_F(TransactionTest, ATransactionSettlesAnOutstandingAcknowledgeFirst)
{
    struct Case {
        const char* name;
        uint8_t sub;
        bool refused;
    } cases[] = {{"a KO reset", 6, false}, {"a step stop after a step", 5, false}, {"a refused start", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            qzsim::Fault f = MakeFault(FaultKind::ErrorAnswer, 0x02);
            f.code = 21;
            f.section = ERR_QZR;
            f.parameter = 4;
            AddFault(f);
        }
        // The main loop's tick: the command went out and waits for its acknowledge.
        DeviceMessage command = MakeRequest(0x02, 55);
        command[4] = c.sub;
        MessageQueue = TMessageQueue{};
        QueueMessage(command);
        int error = 0;
        ASSERT_EQ(UsbSend(command.data(), 63, &error), 1);
        LinkState.AckPending = 1;
        LinkState.NoAckSent = c.sub == 5 ? 1 : 0;
        LinkState.StepAtDevice = c.sub == 5 ? 2 : 0;
        if (c.sub == 5)
            MessageQueue.Count = 0;  // a step command left the queue when it went out
        else
            NoteOldestSent();

        ErrorInfo e{};
        uint8_t answer[63] = {};
        EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 1);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(answer[2], 0x23);
        EXPECT_EQ(LinkState.AckPending, 0);
        EXPECT_EQ(MessageQueue.Count, 0);
        EXPECT_EQ(LinkState.StepAtDevice, 0);
        EXPECT_EQ(LinkState.SettledErrorWaiting, c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(LinkState.SettledError[4], 21);
            EXPECT_EQ(LinkState.SettledError[6], 4);
        }
        LinkState.SettledErrorWaiting = 0;
    }

    // Never acknowledged: the time-out, and the command is not sent again.
    AddFault(MakeFault(FaultKind::NoAnswer, 0x02));
    DeviceMessage command = MakeRequest(0x02, 55);
    command[4] = 7;
    MessageQueue = TMessageQueue{};
    QueueMessage(command);
    NoteOldestSent();
    int error = 0;
    ASSERT_EQ(UsbSend(command.data(), 63, &error), 1);
    LinkState.AckPending = 1;
    step = 1000;
    ErrorInfo e{};
    uint8_t answer[63] = {};
    EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), 0);
    EXPECT_EQ(e.code, 11);
    EXPECT_EQ(e.section, ERR_COMM);
    EXPECT_EQ(LinkState.AckPending, 0);
    EXPECT_EQ(MessageQueue.Count, 0);
    step = 0;
}

// The settle waits for what the main loop has in flight no longer than the loop itself would: the
// ticks left of its countdown; not at all once the device is gone (the transaction then fails at
// its send with the device's absence, not with a time-out); and not for a status answer that a
// late answer of another request may have replaced in the transport's single input slot. An
// answer it takes, and the transaction's own, set the loop's count of ticks without one back. The clock runs 50 ms at every
// look; a settle of 10 s would take 200.
TEST_F(TransactionTest, TheSettleWaitsNoLongerThanTheLoopWouldAndNotForWhatCannotCome)
{
    int error = 0;
    struct Case {
        const char* name;
        bool answered;                    // the device answers the status request
        uint16_t ticksLeft;               // of the main loop's countdown
        std::function<void()> meanwhile;  // after the status request went out
        int settled;                      // what the settle returns
        uint32_t atMost;                  // ms of the clock it may take
        int32_t transactionError;         // of the parameter read that follows
    } cases[] = {
        {"no answer, three ticks left", false, 3, [] {}, 0, 3 * kMainLoopTickMs + 2 * 50, 0},
        {"its answer replaced by a late acknowledge", true, 5,
         [&] {
             ASSERT_TRUE(Eventually([&] { return HidPoll(&error) == 1; }));
             const uint32_t replaced = HidReportsReplaced;
             DeviceMessage stop = MakeRequest(0x02, 55);
             stop[4] = 7;
             ASSERT_EQ(UsbSend(stop.data(), 63, &error), 1);
             ASSERT_TRUE(Eventually([&] { return HidReportsReplaced.load() != replaced; }));
         },
         1, 2 * 50, 0},
        {"the device gone", false, 10,
         [&] {
             HidReconnectPauseMs = 60000;
             server->Unplug();
             ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
         },
         1, 2 * 50, HID_ERR_NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->ClearFaults();
        if (!c.answered) AddFault(MakeFault(FaultKind::NoAnswer, 0x21));
        // The main loop's status request.
        DeviceMessage status = MakeRequest(0x21, 0);
        LinkState.ReplacedAtSend = HidReportsReplaced;
        ASSERT_EQ(UsbSend(status.data(), 63, &error), 1);
        LinkState.StatusAnswerPending = 1;
        LinkState.AnswerCountdown = c.ticksLeft;
        c.meanwhile();
        step = 50;
        const uint32_t start = now;
        EXPECT_EQ(WaitPendingStatusAnswer(), c.settled);
        EXPECT_LE(now - start, c.atMost);
        step = 0;
        EXPECT_EQ(LinkState.StatusAnswerPending, 0);
        // An answer taken sets the loop's count back; without one it goes on where it was.
        EXPECT_EQ(LinkState.AnswerCountdown, c.answered ? kAnswerTicks : c.ticksLeft);
        ErrorInfo e{};
        uint8_t answer[63] = {};
        EXPECT_EQ(SendRequest(ParameterRead(28), answer, &e), c.transactionError == 0 ? 1 : 0);
        EXPECT_EQ(e.code, c.transactionError);
        // So does the answer to the transaction's own request.
        EXPECT_EQ(LinkState.AnswerCountdown, c.transactionError == 0 ? kAnswerTicks : c.ticksLeft);
    }
}

// A settle that gives up on the acknowledge of the main loop's last command (none in time, or the
// device gone) cannot tell whether a step, or the stop that followed it, reached the device: the
// stepping device is owed its stop, once, as when the loop itself loses the link, and the loop's
// next tick sends it to the device that answers unless that is known to be another one.
TEST_F(TransactionTest, ASettleThatGivesUpOnAStepsAcknowledgeOwesItsStop)
{
    int error = 0;
    std::vector<DeviceMessage> sent;
    TLinkPort port = DeviceLinkPort();
    const auto send = port.Send;
    port.Send = [&](const uint8_t* message, uint16_t length, int* e) {
        DeviceMessage m;
        std::memcpy(m.data(), message, kDeviceMessageSize);
        sent.push_back(m);
        return send(message, length, e);
    };
    std::string answering;
    port.DeviceIdentity = [&] { return answering; };
    // The loop's command `sub` went out while the link knew `stepAtDevice` of a step of device A.
    const auto inFlight = [&](uint8_t sub, int stepAtDevice) {
        DeviceMessage command = MakeRequest(0x02, 55);
        command[4] = sub;
        MessageQueue = TMessageQueue{};
        ASSERT_EQ(UsbSend(command.data(), 63, &error), 1);
        LinkState.AckPending = 1;
        LinkState.NoAckSent = sub == 3 || sub == 5 ? 1 : 0;
        LinkState.StepAtDevice = stepAtDevice;
        LinkState.StepDeviceIdentity = "device A";
        LinkState.StepStopsOwed.clear();
        LinkState.OwedStopSent = 1;  // an owed stop went out since the device came back
        LinkState.AnswerCountdown = 3;
    };
    // The sub-command of the first direct command the loop's next tick sends; -1 none.
    const auto nextTickSends = [&] {
        LinkState.DeviceOpened = LinkState.DeviceOnline = LinkState.DeviceAvailable = 1;
        LinkState.LossesSeen = HidLossCount.load();
        sent.clear();
        MainLoopStep(port, TMainLoopInput{});
        for (const DeviceMessage& m : sent)
            if (m[2] == 0x02) return int(m[4]);
        return -1;
    };

    // The device takes every direct command and answers none of them.
    qzsim::Fault unanswered = MakeFault(FaultKind::NoAnswer, 0x02);
    unanswered.count = 1000;
    AddFault(unanswered);
    struct Case {
        const char* name;
        uint8_t sub;            // the command in flight
        int stepAtDevice;       // 1 a step went out, 2 a stop after it
        std::string answering;  // who answers the loop's next tick (empty: not known)
        bool owed;              // device A is owed a stop, which the next tick sends
    } cases[] = {
        {"the stop after a step", 5, 2, "device A", true},
        {"the step itself", 3, 1, "device A", true},
        {"the stop, a device not known answering", 5, 2, "", true},
        {"the stop, another device answering", 5, 2, "device B", true},
        {"a KO reset, no step", 6, 0, "device A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inFlight(c.sub, c.stepAtDevice);
        step = 50;
        EXPECT_EQ(WaitPendingStatusAnswer(), 0);
        step = 0;
        EXPECT_EQ(LinkState.AckPending, 0);
        EXPECT_EQ(LinkState.StepStopsOwed, c.owed ? std::vector<std::string>{"device A"} : std::vector<std::string>{});
        EXPECT_EQ(LinkState.StepAtDevice, 0);
        answering = c.answering;
        const bool stopGoes = c.owed && c.answering != "device B";
        EXPECT_EQ(nextTickSends(), stopGoes ? 5 : -1);
        // Let whatever the tick sent be answered or not before the next case.
        LinkState.StatusAnswerPending = LinkState.AckPending = 0;
    }

    // The device gone while the stop's acknowledge is awaited: owed by the settle, and the loop
    // taking in the loss owes it no second time.
    inFlight(5, 2);
    HidReconnectPauseMs = 60000;
    server->Unplug();
    ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
    EXPECT_EQ(WaitPendingStatusAnswer(), 1);
    EXPECT_EQ(LinkState.StepStopsOwed, std::vector<std::string>{"device A"});
    answering = "device A";
    LinkState.DeviceOpened = LinkState.DeviceOnline = 1;
    EXPECT_TRUE(MainLoopStep(port, TMainLoopInput{}).WentOffline);
    EXPECT_EQ(LinkState.StepStopsOwed, std::vector<std::string>{"device A"});
}

TEST(Deadlines, ExpireAfterTheArmedTimeAlsoAcrossTheWrap)
{
    uint32_t t = 0xFFFFFF00u;
    SetTickSource([&] { return t; });
    for (uint16_t slot = 0; slot < 4; ++slot) {
        t = 0xFFFFFF00u;
        ArmTimeout(slot, 1000);
        EXPECT_EQ(TimeoutExpired(slot), 0);
        t += 1000;
        EXPECT_EQ(TimeoutExpired(slot), 0) << "exactly the armed time has passed";
        t += 1;
        EXPECT_EQ(TimeoutExpired(slot), 1);
    }
    SetTickSource(nullptr);
}
