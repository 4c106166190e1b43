// One tick of the main loop against a scripted transport: the queue and its acknowledges, the
// silent ticks, the offline and online edges, the boot loader, the dispatch by answer type and
// the periodic reads, without any window.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"

namespace {

// One poll of the scripted device: nothing waiting, a receive error, or an answer.
struct Poll {
    enum Kind { Silent, Error, Answer } kind = Silent;
    int error = 0;
    std::vector<uint8_t> answer;
};

Poll Silence() { return {}; }
Poll Failure(int error) { return {Poll::Error, error, {}}; }
// An answer of the given type byte ([2]) and payload.
Poll Answer(uint8_t typeByte, std::vector<uint8_t> payload = {})
{
    Poll p{Poll::Answer, 0, {0, kStartMark, typeByte, uint8_t(payload.size())}};
    p.answer.insert(p.answer.end(), payload.begin(), payload.end());
    p.answer.resize(kDeviceMessageSize);
    return p;
}
Poll Status(const DeviceStatusRecord& r, size_t length = DeviceStatusRecord::kSize)
{
    const auto bytes = r.Bytes();
    return Answer(0x01, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(length, bytes.size())));
}
Poll Ack() { return Answer(0x02); }

DeviceMessage Command(uint8_t sub)
{
    DeviceMessage m = MakeRequest(0x02, 0x37);
    m[4] = sub;
    return m;
}

class MainLoopStepTest : public ::testing::Test {
protected:
    bool opens = true;
    bool sends = true;
    int sendError = HID_ERR_WRITE_TIMEOUT;  // what a send that fails reports
    std::string identity = "device A";      // who answers, as identified at the online edge
    std::deque<Poll> polls;
    std::vector<DeviceMessage> sent;
    std::vector<int> versionReads;
    int profibusReads = 0, fieldbusReads = 0, receiverStarts = 0;
    TLinkPort port;
    TMainLoopInput input;

    void SetUp() override
    {
        ResetLinkState();
        ResetMainLoopData();
        port.Open = [this](int* error) {
            *error = opens ? 0 : HID_ERR_NOT_CONNECTED;
            return opens ? 1 : 0;
        };
        port.StartReceiving = [this] { ++receiverStarts; };
        port.Send = [this](const uint8_t* message, uint16_t, int* error) {
            if (!sends) {
                *error = sendError;
                return 0;
            }
            DeviceMessage m;
            std::memcpy(m.data(), message, kDeviceMessageSize);
            sent.push_back(m);
            return 1;
        };
        port.Poll = [this](int* error) {
            *error = 0;
            if (polls.empty() || polls.front().kind == Poll::Silent) {
                if (!polls.empty()) polls.pop_front();
                return 0;
            }
            if (polls.front().kind == Poll::Error) {
                *error = polls.front().error;
                polls.pop_front();
            }
            return 1;
        };
        port.Fetch = [this](uint8_t* message, uint16_t* length, int*) {
            std::memcpy(message, polls.front().answer.data(), kDeviceMessageSize);
            *length = uint16_t(kDeviceMessageSize);
            polls.pop_front();
            return 1;
        };
        port.ReadVersion = [this](int online) { versionReads.push_back(online); };
        port.DeviceIdentity = [this] { return identity; };
        port.ReadProfibusBlock = [this](uint8_t block[18]) {
            ++profibusReads;
            block[0] = uint8_t(profibusReads);
            return 1;
        };
        port.ReadFieldbusStatus = [this](uint8_t*) { return ++fieldbusReads, 1; };
    }
    void TearDown() override
    {
        ResetLinkState();
        ResetMainLoopData();
    }

    TMainLoopOutcome Tick(Poll p)
    {
        polls.push_back(std::move(p));
        return MainLoopStep(port, input);
    }
    // The device opened and online, its first status shown.
    void Online() { LinkState.DeviceOpened = LinkState.DeviceOnline = LinkState.DeviceAvailable = 1; }
    // A command queued, and the tick that sends it.
    void Send(uint8_t sub)
    {
        QueueMessage(Command(sub));
        MainLoopStep(port, input);
    }
    // The device leaves the bus.
    void Down()
    {
        polls.clear();
        ASSERT_TRUE(Tick(Failure(HID_ERR_NOT_CONNECTED)).WentOffline);
    }
    // A device answers again, `who` as its identity read made it out (empty: not known), in its
    // application or (an empty status record) its boot loader.
    void Back(const std::string& who, size_t length = DeviceStatusRecord::kSize)
    {
        identity = who;
        ASSERT_TRUE(Tick(Status(DeviceStatusRecord{}, length)).WentOnline);
    }
    // The sub-commands of the direct commands sent in `ticks` ticks with command 6 queued, each
    // tick answered as `answer` says.
    std::vector<int> CommandsSent(int ticks, const std::function<Poll()>& answer)
    {
        QueueMessage(Command(6));
        sent.clear();
        for (int i = 0; i < ticks; ++i) Tick(answer());
        std::vector<int> subs;
        for (const DeviceMessage& m : sent)
            if (m[2] == 0x02) subs.push_back(m[4]);
        polls.clear();
        return subs;
    }
};

TEST_F(MainLoopStepTest, OpeningGoesOnlineOnceAndAFailedOpenDoesNothingElse)
{
    opens = false;
    EXPECT_EQ(Tick(Silence()).End, TMainLoopEnd::NotOpened);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(LinkState.DeviceOnline, 0);
    polls.clear();

    opens = true;
    const TMainLoopOutcome out = Tick(Status(DeviceStatusRecord{}));
    EXPECT_TRUE(out.Opened);
    EXPECT_FALSE(out.WentOnline);  // opening is its own edge
    EXPECT_EQ(receiverStarts, 1);
    EXPECT_EQ(versionReads, std::vector<int>{1});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x21);  // the status request
    EXPECT_EQ(out.End, TMainLoopEnd::Answered);
    EXPECT_EQ(LinkState.DeviceAvailable, 1);

    EXPECT_FALSE(Tick(Silence()).Opened);
    EXPECT_EQ(receiverStarts, 1);

    MainFlags.PollingSuspended = 1;
    const size_t before = sent.size();
    EXPECT_EQ(Tick(Status(DeviceStatusRecord{})).End, TMainLoopEnd::Suspended);
    EXPECT_EQ(sent.size(), before);
}

TEST_F(MainLoopStepTest, QueueAndAcknowledgeRules)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> queued;  // sub-commands, oldest first
        int statusPending, ackPending, noAckSent;
        bool sendWorks;
        Poll answer;
        // expected
        int sentSub;  // -1 nothing, 0 the status request, else the command's sub-command
        int count, ackPendingAfter, noAckSentAfter;
        TMainLoopEnd end;
        // clang-format off
    } rows[] = {
        {"a command waits for its acknowledge", {6, 7}, 0, 0, 0, true, Silence(), 6, 2, 1, 0, TMainLoopEnd::CommandSent},
        {"a step command leaves the queue when sent", {3}, 0, 0, 0, true, Silence(), 3, 0, 1, 1,
         TMainLoopEnd::CommandSent},
        {"a failed send keeps the command", {6}, 0, 0, 0, false, Silence(), -1, 1, 0, 0, TMainLoopEnd::NoAnswer},
        {"the status answer goes first", {6}, 1, 0, 0, true, Silence(), -1, 1, 0, 0, TMainLoopEnd::NoAnswer},
        {"nothing queued: the status request", {}, 0, 0, 0, true, Silence(), 0, 0, 0, 0, TMainLoopEnd::NoAnswer},
        {"the acknowledge takes the command off", {6, 7}, 0, 1, 0, true, Ack(), -1, 1, 0, 0,
         TMainLoopEnd::Acknowledged},
        {"a step command's acknowledge takes nothing off", {6}, 0, 1, 1, true, Ack(), -1, 1, 0, 1,
         TMainLoopEnd::Acknowledged},
        {"an error answer is an acknowledge too", {6}, 0, 1, 0, true, Answer(0x82, {5, 2, 9}), -1, 0, 0, 0,
         TMainLoopEnd::ErrorAnswer},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        ResetMainLoopData();
        sent.clear();
        polls.clear();
        Online();
        for (uint8_t sub : row.queued) QueueMessage(Command(sub));
        LinkState.StatusAnswerPending = row.statusPending;
        LinkState.AckPending = row.ackPending;
        LinkState.NoAckSent = row.noAckSent;
        // An acknowledge is awaited for the oldest command when it was sent as one that is answered.
        MessageQueue.SentAwaitingAck = row.ackPending && !row.noAckSent ? 1 : 0;
        LinkState.AnswerCountdown = 10;
        sends = row.sendWorks;
        const TMainLoopOutcome out = Tick(row.answer);
        if (row.sentSub < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            if (row.sentSub == 0) {
                EXPECT_EQ(sent[0][2], 0x21);
            } else {
                EXPECT_EQ(sent[0][4], row.sentSub);
            }
        }
        EXPECT_EQ(MessageQueue.Count, row.count);
        EXPECT_EQ(LinkState.AckPending, row.ackPendingAfter);
        EXPECT_EQ(LinkState.NoAckSent, row.noAckSentAfter);
        EXPECT_EQ(out.End, row.end);
        EXPECT_EQ(LinkState.DeviceOnline, 1);
    }
    sends = true;
}

TEST_F(MainLoopStepTest, AnErrorAnswerCarriesTheDevicesErrorForTheDisplay)
{
    Online();
    LinkState.AckPending = 1;
    MessageQueue.Count = 1;
    TMainLoopOutcome out = Tick(Answer(0x82, {0x11, ERR_QZR, 42}));
    ASSERT_EQ(out.End, TMainLoopEnd::ErrorAnswer);
    EXPECT_EQ(int(out.Error.code), 0x11);
    EXPECT_EQ(int(out.Error.section), ERR_QZR);
    EXPECT_EQ(int(out.Error.kind), KIND_ERROR);
    EXPECT_EQ(int(out.Error.mode), 1);
    EXPECT_EQ(int(out.Error.parameter), 42);
    // A two-byte error answer has no parameter.
    LinkState.AckPending = 1;
    out = Tick(Answer(0x82, {0x11, ERR_QZR}));
    EXPECT_EQ(int(out.Error.parameter), 0);
}

TEST_F(MainLoopStepTest, TenSilentTicksTakeTheDeviceOfflineAndDropTheQueue)
{
    Online();
    LinkState.StatusAnswerPending = 1;
    LinkState.AnswerCountdown = 10;
    for (int i = 0; i < 9; ++i) {
        const TMainLoopOutcome out = Tick(Silence());
        ASSERT_EQ(out.End, TMainLoopEnd::NoAnswer) << i;
        ASSERT_FALSE(out.WentOffline);
    }
    QueueMessage(Command(6));
    const TMainLoopOutcome out = Tick(Silence());
    EXPECT_EQ(out.End, TMainLoopEnd::Offline);
    EXPECT_TRUE(out.WentOffline);
    EXPECT_EQ(LinkState.DeviceOnline, 0);
    EXPECT_EQ(LinkState.DeviceAvailable, 0);
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(versionReads, std::vector<int>{0});
    // Offline the edge is not repeated; a command queued meanwhile still goes out once, and what
    // is left when it stays silent is dropped.
    QueueMessage(Command(6));
    QueueMessage(Command(7));
    EXPECT_EQ(Tick(Silence()).End, TMainLoopEnd::CommandSent);
    const TMainLoopOutcome later = Tick(Silence());
    EXPECT_FALSE(later.WentOffline);
    EXPECT_TRUE(later.QueueDropped);
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(versionReads.size(), 1u);
}

TEST_F(MainLoopStepTest, ALostDeviceGoesOfflineAtOnceAndOtherReceiveErrorsAreReported)
{
    Online();
    LinkState.StatusAnswerPending = 1;
    TMainLoopOutcome out = Tick(Failure(HID_ERR_READ));
    EXPECT_EQ(out.PollError, HID_ERR_READ);
    EXPECT_FALSE(out.WentOffline);
    out = Tick(Failure(HID_ERR_NOT_CONNECTED));
    EXPECT_EQ(out.PollError, 0);
    EXPECT_TRUE(out.WentOffline);
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
}

TEST_F(MainLoopStepTest, TheDeviceComingBackIsTheOnlineEdgeAndEndsAResetWait)
{
    LinkState.DeviceOpened = 1;
    MainFlags.FactoryResetCountdown = 2;
    input.SaveResetWaiting = true;
    DeviceStatusRecord r;
    r.StateBits = 0x08;
    TMainLoopOutcome out = Tick(Status(r));
    EXPECT_TRUE(out.WentOnline);
    EXPECT_TRUE(out.SaveResetEnded);
    EXPECT_EQ(versionReads, std::vector<int>{1});
    EXPECT_EQ(LinkState.DeviceOnline, 1);
    EXPECT_EQ(LinkState.DeviceAvailable, 1);
    EXPECT_TRUE(out.Redraw);  // the first record after the edge redraws everything
    out = Tick(Status(r));
    EXPECT_FALSE(out.WentOnline);
    // Each offline edge counts the factory reset down.
    LinkState.StatusAnswerPending = 0;
    out = Tick(Failure(HID_ERR_NOT_CONNECTED));
    EXPECT_TRUE(out.WentOffline);
    EXPECT_EQ(MainFlags.FactoryResetCountdown, 1);
}

// A jog step that the link loses track of: when the device may still be stepping as the link
// goes down, the first command once it answers again is a step stop, ahead of whatever is
// queued; a stop that an answer followed before the link went down leaves nothing owed.
TEST_F(MainLoopStepTest, AStepTheLinkLostIsStoppedFirstWhenTheDeviceAnswersAgain)
{
    // A tick that sends a command ends there, before it looks for an answer.
    const auto send = [&](uint8_t sub) {
        QueueMessage(Command(sub));
        MainLoopStep(port, input);
    };
    // Silent ticks until the link gives up what it waits for.
    const auto unanswered = [&] {
        for (int i = 0; i < 10 && (LinkState.AckPending || LinkState.StatusAnswerPending); ++i) Tick(Silence());
    };
    const auto down = [&] { ASSERT_TRUE(Tick(Failure(HID_ERR_NOT_CONNECTED)).WentOffline); };
    // The device answers again: its application, or its boot loader (an empty status record).
    size_t statusLength = DeviceStatusRecord::kSize;
    const auto back = [&] { ASSERT_TRUE(Tick(Status(DeviceStatusRecord{}, statusLength)).WentOnline); };
    // The sub-command of the first command sent once the device is back with command 6 queued.
    const auto firstCommandWhenBack = [&] {
        back();
        QueueMessage(Command(6));
        sent.clear();
        MainLoopStep(port, input);
        return sent.empty() ? -1 : int(sent[0][4]);
    };
    struct Row {
        const char* what;
        std::function<void()> beforeDown, whileDown;
        int first;
    } rows[] = {
        {"a step, and the link goes down", [&] { send(3); }, [] {}, 5},
        {"a step whose acknowledge came", [&] { send(4), Tick(Ack()); }, [] {}, 5},
        {"a step and its stop, with no answer after the stop", [&] { send(3), Tick(Ack()), send(5); }, [] {}, 5},
        {"a step and its stop that the device answered", [&] { send(3), Tick(Ack()), send(5), Tick(Ack()); }, [] {}, 6},
        {"a step and the Stop button's stop, answered", [&] { send(3), Tick(Ack()), send(7), Tick(Ack()); }, [] {}, 6},
        // A motion command is not sent while the device shows offline: nothing reached it.
        {"a step pressed while the link was down", [] {}, [&] { send(3), unanswered(); }, 6},
        {"a stop that went out while the link was down", [&] { send(3); }, [&] { send(5), unanswered(); }, 5},
        {"no step at all", [] {}, [] {}, 6},
        // A device that comes back in its boot loader has restarted: no step runs, and the boot
        // loader would answer no command.
        {"a step, and the device comes back in its boot loader", [&] { send(3); }, [&] { statusLength = 0; }, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        ResetMainLoopData();
        polls.clear();
        statusLength = DeviceStatusRecord::kSize;
        Online();
        row.beforeDown();
        down();
        row.whileDown();
        EXPECT_EQ(firstCommandWhenBack(), row.first);
        // The stop is owed once: what follows it is the queue's.
        Tick(Ack());
        sent.clear();
        MainLoopStep(port, input);
        if (row.first == 5) {
            EXPECT_EQ(sent.empty() ? -1 : int(sent[0][4]), 6);
        }
    }

    // The owed stop that could not be sent stays owed; one sent but not answered before the link
    // goes down again is owed again.
    ResetLinkState();
    polls.clear();
    statusLength = DeviceStatusRecord::kSize;
    Online();
    send(3);
    down();
    back();
    sends = false;
    MainLoopStep(port, input);
    EXPECT_EQ(LinkState.StepStopsOwed, std::vector<std::string>{"device A"});
    sends = true;
    sent.clear();
    MainLoopStep(port, input);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4], 5);
    down();
    EXPECT_EQ(firstCommandWhenBack(), 5);
}

TEST_F(MainLoopStepTest, OneClickCloneStartsAfterTheFirstStatusBeforeTheOnlineEdge)
{
    LinkState.DeviceOpened = 1;
    input.OneClickWaiting = true;
    DeviceStatusRecord r;
    r.StateBits = 0x08;
    // No status shown yet: the edge happens as usual.
    TMainLoopOutcome out = Tick(Status(r));
    EXPECT_EQ(out.End, TMainLoopEnd::Answered);
    EXPECT_TRUE(out.WentOnline);
    ASSERT_EQ(StatusShownOnce, 1);
    out = Tick(Status(r));
    EXPECT_EQ(out.End, TMainLoopEnd::OneClickStart);
}

TEST_F(MainLoopStepTest, EmptyStatusRecordsAreTheBootLoader)
{
    Online();
    DeviceStatusRecord r;
    r.StateBits = 0x08;
    struct Row {
        size_t length;
        int bootChange, bootState, available;
        std::vector<int> versionReads;
    } rows[] = {
        {0, +1, 1, 0, {0}},
        {0, 0, 1, 0, {}},  // still in the boot loader: no new edge
        {DeviceStatusRecord::kSize, -1, 0, 1, {1}},
        {DeviceStatusRecord::kSize, 0, 0, 1, {}},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(i++);
        versionReads.clear();
        input.StatusDisplayChanged = true;  // every answer is taken, changed or not
        const TMainLoopOutcome out = Tick(Status(r, row.length));
        EXPECT_TRUE(out.StatusDecoded);
        EXPECT_EQ(out.BootChange, row.bootChange);
        EXPECT_EQ(MainFlags.BootState, row.bootState);
        EXPECT_EQ(LinkState.DeviceAvailable, row.available);
        EXPECT_EQ(versionReads, row.versionReads);
    }
}

// The boot state follows the record's length whatever its bytes: an empty record reads as a
// record of zeros, and so may the first record of the application that starts.
TEST_F(MainLoopStepTest, BootStateFollowsTheLengthWhateverTheBytes)
{
    Online();
    const uint8_t zeros[DeviceStatusRecord::kSize] = {};
    LastDeviceStatus = DeviceStatusRecord::Decode(zeros);
    StatusRefreshRequest = 0;
    input.StatusDisplayChanged = false;
    TMainLoopOutcome out = Tick(Status(LastDeviceStatus, 0));
    EXPECT_EQ(out.BootChange, +1);
    EXPECT_EQ(MainFlags.BootState, 1);
    EXPECT_EQ(LinkState.DeviceAvailable, 0);
    out = Tick(Status(LastDeviceStatus, 0));
    EXPECT_EQ(out.BootChange, 0);
    EXPECT_FALSE(out.StatusDecoded);  // nothing new: the display stays as it is
    out = Tick(Status(LastDeviceStatus));
    EXPECT_EQ(out.BootChange, -1);
    EXPECT_EQ(MainFlags.BootState, 0);
    EXPECT_EQ(LinkState.DeviceAvailable, 1);
    EXPECT_EQ(versionReads, (std::vector<int>{0, 1}));
}

TEST_F(MainLoopStepTest, DispatchByAnswerType)
{
    Online();
    DeviceStatusRecord first;
    first.StateBits = 0x08;
    first.CurrentValue = 4512;
    TMainLoopOutcome out = Tick(Status(first));
    ASSERT_TRUE(out.StatusDecoded);
    EXPECT_EQ(out.Record.CurrentValue, 4512);
    EXPECT_EQ(out.Previous.CurrentValue, 0);
    EXPECT_EQ(LastDeviceStatus.CurrentValue, 4512);
    EXPECT_FALSE(out.Redraw);

    struct Row {
        const char* what;
        Poll answer;
        bool displayChanged, refresh;
        bool decoded, redraw, redrawLast;
        TMainLoopEnd end;
    } rows[] = {
        {"the same record is not shown again", Status(first), false, false, false, false, false,
         TMainLoopEnd::Answered},
        {"a new display takes the same record", Status(first), true, false, true, true, false, TMainLoopEnd::Answered},
        {"a refresh request takes it too", Status(first), false, true, true, true, false, TMainLoopEnd::Answered},
        {"another answer redraws a new display from the last record", Answer(0x0A, {1, 2}), true, false, false, false,
         true, TMainLoopEnd::Answered},
        {"another answer without a new display does nothing", Answer(0x0A, {1, 2}), false, false, false, false, false,
         TMainLoopEnd::Answered},
        {"type 3 is ignored", Answer(0x03, {1}), true, false, false, false, false, TMainLoopEnd::Acknowledged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        input.StatusDisplayChanged = row.displayChanged;
        StatusRefreshRequest = row.refresh;
        out = Tick(row.answer);
        EXPECT_EQ(out.StatusDecoded, row.decoded);
        EXPECT_EQ(out.Redraw, row.redraw);
        EXPECT_EQ(out.RedrawLast, row.redrawLast);
        EXPECT_EQ(out.End, row.end);
        if (row.decoded) {
            EXPECT_EQ(StatusRefreshRequest, 0);
        }
        StatusRefreshRequest = 0;
    }
    // A shorter record than ours marks the device as older and redraws.
    input.StatusDisplayChanged = false;
    out = Tick(Status(first, 30));
    EXPECT_TRUE(VersionFlags & VF_DEVICE_OLDER);
    EXPECT_TRUE(out.StatusDecoded);
    EXPECT_TRUE(out.Redraw);
    EXPECT_EQ(out.Record.CurrentValue, 0);  // beyond the 30 bytes
}

TEST_F(MainLoopStepTest, ManualModesFieldbusPagesReadTheirBlockEveryFewStatusAnswers)
{
    Online();
    struct Row {
        int page, everyNth;
        const int* reads;
    } rows[] = {{1, 5, &profibusReads}, {2, 3, &fieldbusReads}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        MainFlags.ManualPollPage = row.page;
        std::vector<TMainLoopEnd> ends;
        for (int i = 0; i < 2 * row.everyNth; ++i) ends.push_back(Tick(Status(DeviceStatusRecord{})).End);
        EXPECT_EQ(*row.reads, 2);
        EXPECT_EQ(ends[row.everyNth - 1], TMainLoopEnd::PeriodicRead);
        EXPECT_EQ(ends[2 * row.everyNth - 1], TMainLoopEnd::PeriodicRead);
        EXPECT_EQ(ends[0], TMainLoopEnd::Answered);
    }
    // A changed Profibus block is kept as the one to show.
    EXPECT_EQ(ShownProfibusBlock[0], 2);
}

TEST_F(MainLoopStepTest, TraceLogCapturesAFinishedRunInManualModeOnly)
{
    Online();
    TraceLogActive = 1;
    DeviceStatusRecord running;
    running.SelectedFunction = 4;
    running.RunningFunction = 4;
    running.ObjectValue = 777;
    running.StateBits = 0x08;
    DeviceStatusRecord idle = running;
    idle.RunningFunction = 0xFFFF;
    idle.ObjectValue = 0;
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        input.ManualModeInFront = manual;
        TraceEntryReady = 0;
        Tick(Status(running));
        EXPECT_EQ(ActiveFunctionNumber, 4);
        Tick(Status(idle));
        EXPECT_EQ(TraceEntryReady, manual ? 1 : 0);
    }
    EXPECT_EQ(TraceEntry.FunctionNumber, 4);
    EXPECT_EQ(TraceEntry.ObjectValue, 777);
    EXPECT_EQ(TraceEntry.StateBits & 0x08, 0x08);

    // Newer firmware toggles a bit and carries the entry in the record.
    ResultToggleSupported = 1;
    TraceEntryReady = 0;
    DeviceStatusRecord toggled = idle;
    toggled.ModuleFlags = 0x40;
    toggled.TraceFunction = 9;
    toggled.TraceState = 0x10;
    Tick(Status(toggled));
    EXPECT_EQ(TraceEntryReady, 1);
    EXPECT_EQ(TraceEntry.FunctionNumber, 9);
    EXPECT_EQ(TraceEntry.StateBits, 0x10);
}

// A send that fails is no reason to stop looking at the device: the tick goes on to poll (what the
// receive side holds is taken), a device that is gone is taken as gone at once, and sends that
// keep failing take the link down within the ticks a silent device gets. The queue goes with the
// link; a stop still owed stays.
TEST_F(MainLoopStepTest, ASendThatFailsCountsTowardTheDevicesLoss)
{
    enum What { QueuedCommand, OwedStop, StatusRequest };
    struct Row {
        const char* what;
        What sending;
        int sendError;
        Poll firstPoll;
        int ticksToOffline;
    } rows[] = {
        {"a queued command, the device gone", QueuedCommand, HID_ERR_NOT_CONNECTED, Silence(), 1},
        {"a queued command, the receive side reports the loss", QueuedCommand, HID_ERR_WRITE_TIMEOUT,
         Failure(HID_ERR_NOT_CONNECTED), 1},
        {"a queued command whose write never completes", QueuedCommand, HID_ERR_WRITE_TIMEOUT, Silence(), 10},
        {"the owed stop, the device gone", OwedStop, HID_ERR_NOT_CONNECTED, Silence(), 1},
        {"the owed stop, the receive side reports the loss", OwedStop, HID_ERR_WRITE_TIMEOUT,
         Failure(HID_ERR_NOT_CONNECTED), 1},
        {"the owed stop whose write never completes", OwedStop, HID_ERR_WRITE_TIMEOUT, Silence(), 10},
        {"the status request, the device gone", StatusRequest, HID_ERR_NOT_CONNECTED, Silence(), 1},
        {"the status request whose write never completes", StatusRequest, HID_ERR_WRITE_TIMEOUT, Silence(), 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        ResetMainLoopData();
        polls.clear();
        sent.clear();
        Online();  // just opened: no answer countdown runs yet
        if (row.sending == OwedStop) {
            LinkState.StepStopsOwed = {identity};
        }
        sends = false;
        sendError = row.sendError;
        int ticks = 0;
        bool offline = false;
        for (Poll p = row.firstPoll; ticks < 12 && !offline; p = Silence()) {
            // The user goes on queueing while the device seems to be there.
            if (row.sending == QueuedCommand && MessageQueue.Count == 0) QueueMessage(Command(6));
            offline = Tick(p).WentOffline;
            ++ticks;
        }
        EXPECT_TRUE(offline);
        EXPECT_EQ(ticks, row.ticksToOffline);
        EXPECT_TRUE(polls.empty());  // what the receive side held was taken every tick
        EXPECT_EQ(LinkState.DeviceOnline, 0);
        EXPECT_EQ(MessageQueue.Count, 0);
        EXPECT_EQ(LinkState.StepStopsOwed.size(), row.sending == OwedStop ? 1u : 0u);
        EXPECT_TRUE(sent.empty());
        sends = true;
    }
}

// The stop owed since a step was cut off by a gap belongs to the device that was stepping, as the
// program identified it at its online edge: another device that answers gets none and the debt
// stays, a device in its boot loader gets none (it answers no command) and the debt stays for the
// application, and only the acknowledge of the stop itself settles it; a late answer to a request
// of before the gap proves nothing.
TEST_F(MainLoopStepTest, TheOwedStopGoesToTheSteppingDeviceAndOnlyItsAcknowledgeSettlesIt)
{
    const auto acks = [] { return Ack(); };

    // Another device answers: it gets no stop, the debt stays until the stepping one is back.
    Online();
    Send(3);
    Down();
    Back("device B");
    EXPECT_EQ(CommandsSent(3, acks), std::vector<int>{6});
    EXPECT_EQ(LinkState.StepStopsOwed, std::vector<std::string>{"device A"});
    Down();
    Back("device A");
    EXPECT_EQ(CommandsSent(3, acks), (std::vector<int>{5, 6}));
    EXPECT_TRUE(LinkState.StepStopsOwed.empty());
    EXPECT_EQ(LinkState.StepAtDevice, 0);

    // The stepping device back in its boot loader: no stop while it runs there, the stop first
    // once its application answers.
    ResetLinkState();
    ResetMainLoopData();
    identity = "device A";
    Online();
    Send(4);
    Down();
    Back("device A", 0);
    ASSERT_EQ(MainFlags.BootState, 1);
    sent.clear();
    for (int i = 0; i < 3; ++i) Tick(Status(DeviceStatusRecord{}, 0));
    for (const DeviceMessage& m : sent) EXPECT_NE(m[2], 0x02);
    EXPECT_EQ(LinkState.StepStopsOwed, std::vector<std::string>{"device A"});
    Tick(Status(DeviceStatusRecord{}));
    ASSERT_EQ(MainFlags.BootState, 0);
    EXPECT_EQ(CommandsSent(3, acks), (std::vector<int>{5, 6}));

    // Late answers to requests of before the gap, status answers or an acknowledge that came
    // before the stop went out, settle nothing: the stop that is lost is owed again.
    struct Late {
        const char* what;
        Poll late;
    } lates[] = {{"late status answers", Status(DeviceStatusRecord{})}, {"late block answers", Answer(0x0A, {1})}};
    for (const Late& l : lates) {
        SCOPED_TRACE(l.what);
        ResetLinkState();
        ResetMainLoopData();
        identity = "device A";
        Online();
        Send(3);
        Down();
        Back("device A");
        sent.clear();
        MainLoopStep(port, input);  // the owed stop goes out
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0][4], 5);
        Tick(l.late);
        Tick(l.late);
        Down();
        Back("device A");
        sent.clear();
        MainLoopStep(port, input);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][4], 5);
    }
}

// Who a device is may not be made out when it comes back (a read of its identity failed): such a
// device is not known to be another one than the stepping device, so it gets the stop owed, once
// each time it comes back (no stop more while it stays), and so does every device after a step of
// a device that was not known. Only the acknowledge of a device known to be the stepping one
// settles the debt; a stop lost with the link is owed again. A device known to be another one
// gets none, and a boot loader none (it answers no command).
TEST_F(MainLoopStepTest, TheOwedStopGoesToEveryReturningDeviceNotKnownToBeAnother)
{
    struct Return {
        std::string who;    // as identified when back; empty: not known
        bool stop;          // the owed stop goes out to it
        bool lost = false;  // the link goes down before the stop's acknowledge
        bool boot = false;  // back in its boot loader first
    };
    struct Row {
        const char* what;
        std::string stepping;  // who the step went to
        std::vector<Return> returns;
        std::vector<std::string> owedAtEnd;
    } rows[] = {
        {"the stepping device back twice not known, then known",
         "device A",
         {{"", true}, {"", true}, {"device A", true}},
         {}},
        {"another device known, one not known, then the stepping one",
         "device A",
         {{"device B", false}, {"", true}, {"device A", true}},
         {}},
        {"a device not known in its boot loader first", "device A", {{"", true, false, true}, {"device A", true}}, {}},
        {"the stop to a device not known lost with the link", "device A", {{"", true, true}, {"device A", true}}, {}},
        {"the stop to the stepping device lost with the link",
         "device A",
         {{"device A", true, true}, {"", true}, {"device A", true}},
         {}},
        {"a step of a device not known: every device gets the stop",
         "",
         {{"device B", true}, {"device A", true}, {"", true}},
         {""}},
    };
    const auto acks = [] { return Ack(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        ResetMainLoopData();
        polls.clear();
        identity = row.stepping;
        Online();
        Send(3);
        int k = 0;
        for (const Return& r : row.returns) {
            SCOPED_TRACE(k++);
            Down();
            if (r.boot) {
                Back(r.who, 0);
                sent.clear();
                for (int i = 0; i < 3; ++i) Tick(Status(DeviceStatusRecord{}, 0));
                for (const DeviceMessage& m : sent) EXPECT_NE(m[2], 0x02);
                ASSERT_EQ(Tick(Status(DeviceStatusRecord{})).BootChange, -1);
            } else {
                Back(r.who);
            }
            if (r.lost) {
                sent.clear();
                MainLoopStep(port, input);
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0][4], 5);
                continue;
            }
            const std::vector<int> expected = r.stop ? std::vector<int>{5, 6} : std::vector<int>{6};
            EXPECT_EQ(CommandsSent(5, acks), expected);
        }
        EXPECT_EQ(LinkState.StepStopsOwed, row.owedAtEnd);
    }
}

// The transport keeps only the newest report. A late answer of another request (an acknowledge
// that came after the link gave up waiting for it) taken while the status answer is awaited may
// have taken its place: when the transport has lost a report since the status request went out,
// the status answer is no longer awaited, so a device that comes back with such an answer is
// read at its online edge with nothing taken as in flight, and the next tick asks anew. Without
// such a loss, the status answer is still on its way and awaited.
TEST_F(MainLoopStepTest, AStatusAnswerTheInputSlotMayHaveLostIsNotAwaited)
{
    uint32_t replaced = 0;
    port.ReportsReplaced = [&] { return replaced; };
    std::vector<int> pendingAtRead;  // the status answer awaited when the identity is read
    port.ReadVersion = [&](int online) {
        if (online) pendingAtRead.push_back(LinkState.StatusAnswerPending);
    };
    struct Row {
        const char* what;
        bool offline, lost;
    } rows[] = {
        {"online, a report lost", false, true},
        {"online, none lost", false, false},
        {"offline, a report lost", true, true},
        {"offline, none lost", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        ResetMainLoopData();
        polls.clear();
        Online();
        if (row.offline) Down();
        sent.clear();
        Tick(Silence());
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0][2], 0x21);
        if (row.lost) ++replaced;
        pendingAtRead.clear();
        const TMainLoopOutcome out = Tick(Ack());
        EXPECT_EQ(out.WentOnline, row.offline);
        EXPECT_EQ(LinkState.StatusAnswerPending, row.lost ? 0 : 1);
        const std::vector<int> expected = row.offline ? std::vector<int>{row.lost ? 0 : 1} : std::vector<int>{};
        EXPECT_EQ(pendingAtRead, expected);
        sent.clear();
        Tick(Silence());
        EXPECT_EQ(sent.size(), row.lost ? 1u : 0u);
    }
}

// While the device shows offline, a motion command (a step, a start such as Go Pos, a teach, a
// setup scan) that a window queued is dropped, never sent: a device that kept it would move long
// after the button was let go. So it is while the device runs its boot loader (which answers no
// command, and whose identity is unknown). Other commands still go out once, and the owed stop
// waits for the device.
TEST_F(MainLoopStepTest, MotionCommandsQueuedWhileOfflineAreNeverSent)
{
    struct Row {
        uint8_t sub;
        bool sent;
    } rows[] = {{1, false}, {2, false}, {3, false}, {4, false}, {8, false}, {5, true}, {6, true}, {7, true}};
    for (bool bootLoader : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(int(row.sub));
            SCOPED_TRACE(bootLoader ? "boot loader" : "offline");
            ResetLinkState();
            ResetMainLoopData();
            polls.clear();
            Online();
            if (bootLoader)
                ASSERT_EQ(Tick(Status(DeviceStatusRecord{}, 0)).BootChange, 1);
            else
                ASSERT_TRUE(Tick(Failure(HID_ERR_NOT_CONNECTED)).WentOffline);
            sent.clear();
            QueueMessage(Command(row.sub));
            const TMainLoopOutcome out = Tick(Silence());
            EXPECT_EQ(!sent.empty() && sent[0][2] == 0x02, row.sent);
            if (!row.sent) {
                ASSERT_FALSE(sent.empty());
                EXPECT_EQ(sent[0][2], 0x21);  // the search for the device goes on
                EXPECT_TRUE(out.QueueDropped);
                EXPECT_EQ(MessageQueue.Count, 0);
            }
            EXPECT_EQ(LinkState.StepAtDevice, 0);
            EXPECT_TRUE(LinkState.StepStopsOwed.empty());
        }
}

}  // namespace

// The count of ticks without an answer runs from the last answer taken (from the first request
// when none runs): a device that answers within ten ticks stays online however it answers, and
// one that stops answering shows offline at the tenth tick without an answer, whatever went out
// since (a write that failed, or a transaction that gave up on what was in flight and left the
// ticks it had counted).
TEST_F(MainLoopStepTest, TheDeviceShowsOfflineAtTheTenthTickWithoutAnAnswer)
{
    struct Row {
        const char* what;
        bool opened;         // open and online already (else the tick opens the device)
        int failedWrites;    // the first writes that fail
        uint16_t ticksLeft;  // of a count a transaction's settle left running, nothing in flight
        int answerEvery;     // the device answers every n-th tick; 0 never
        int ticksToOffline;  // 0: stays online for 40 ticks
    } rows[] = {
        {"just opened, silent", false, 0, 0, 0, 10},
        {"online, silent from the first request", true, 0, 0, 0, 10},
        {"the first three writes fail", true, 3, 0, 0, 10},
        {"every write fails", true, 40, 0, 0, 10},
        {"a settle gave up with four ticks left", true, 0, 4, 0, 4},
        {"answers every tick", true, 0, 0, 1, 0},
        {"answers every fourth tick", true, 0, 0, 4, 0},
        {"answers every tenth tick", true, 0, 0, 10, 0},
        {"answers every tenth tick, the first writes failing", true, 2, 0, 10, 0},
        {"answers once after eleven ticks", true, 0, 0, 11, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLinkState();
        ResetMainLoopData();
        polls.clear();
        sendError = HID_ERR_WRITE_TIMEOUT;
        if (row.opened) Online();
        LinkState.AnswerCountdown = row.ticksLeft;
        int offlineAt = 0;
        for (int tick = 1; tick <= 40 && offlineAt == 0; ++tick) {
            sends = tick > row.failedWrites;
            const bool answers = row.answerEvery != 0 && tick % row.answerEvery == 0;
            if (Tick(answers ? Status(DeviceStatusRecord{}) : Silence()).End == TMainLoopEnd::Offline) offlineAt = tick;
            polls.clear();
        }
        EXPECT_EQ(offlineAt, row.ticksToOffline);
    }
    sends = true;
}
