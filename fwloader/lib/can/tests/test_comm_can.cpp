// The CAN channel against an adapter played in-process: every entry point records its calls.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "CanDriver.h"
#include "CommCan.h"
#include "FwlCore.h"

namespace {

struct Written {
    int16_t handle;
    std::vector<uint8_t> data;
    uint16_t id;
};

struct Incoming {
    uint8_t len;
    uint8_t data[15];
};

struct FakeAdapter {
    std::vector<std::string> calls;
    std::vector<Written> written;
    std::deque<Incoming> incoming;
    bool refuseRcvObj = false;
    bool refuseSndObj = false;
    int refuseWrites = 0;  // writes still to refuse; -1 = all
    int acceptFirst = 0;   // writes to take before the refusals begin
    uint8_t error = 0;     // what CANError reports
    int16_t nextRcv = 3;
};
FakeAdapter* g_fake = nullptr;

uint8_t OpenRcv(int16_t* h, uint16_t, CAN_MSG_FIFO*, uint32_t, uint8_t, uint8_t)
{
    g_fake->calls.push_back("OpenRcv");
    *h = g_fake->nextRcv;
    return g_fake->refuseRcvObj ? 0 : 1;
}
uint8_t OpenSnd(int16_t* h, uint16_t, uint8_t, uint32_t)
{
    g_fake->calls.push_back("OpenSnd");
    *h = 15;
    return g_fake->refuseSndObj ? 0 : 1;
}
void CloseObj(int16_t h) { g_fake->calls.push_back("Close" + std::to_string(h)); }
// Bits above the low byte (a status word's) are no error to the channel.
uint32_t Error() { return g_fake->error | 0x4200u; }
uint8_t WrMsg(int16_t h, const uint8_t* d, uint8_t len, uint16_t id)
{
    if (g_fake->acceptFirst > 0) {
        --g_fake->acceptFirst;
    } else if (g_fake->refuseWrites != 0) {
        if (g_fake->refuseWrites > 0) --g_fake->refuseWrites;
        return 0;
    }
    g_fake->written.push_back({h, std::vector<uint8_t>(d, d + len), id});
    return 1;
}
uint8_t RcvReady(int16_t) { return g_fake->incoming.empty() ? 0 : 1; }
void RdMsg(int16_t, uint8_t* data, uint8_t* len, uint16_t* id, uint16_t* flags)
{
    const Incoming m = g_fake->incoming.front();
    g_fake->incoming.pop_front();
    // As the adapters that pass the length field on: as many bytes as it says.
    for (int i = 0; i < m.len; ++i) data[i] = m.data[i];
    *len = m.len;
    *id = 0x581;
    *flags = 0;
}

class CanChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        CanEntryPoints e;
        e.CANError = Error;
        e.CANOpenRcvObj = OpenRcv;
        e.CANOpenSndObj = OpenSnd;
        e.CANCloseObj = CloseObj;
        e.CANWrMsg = WrMsg;
        e.CANRcvReady = RcvReady;
        e.CANRdMsg = RdMsg;
        fwl::CanEntries = e;
        // Each look at the clock moves it on by 1 ms, so waits end without real time passing.
        fwl::SetClock([this] { return ++now; });
    }
    void TearDown() override
    {
        fwl::SetClock({});
        fwl::CanEntries = CanEntryPoints{};
        g_fake = nullptr;
    }
    void Incoming8(uint8_t first, uint8_t len = 8)
    {
        Incoming m{len, {}};
        for (int i = 0; i < 15; ++i) m.data[i] = static_cast<uint8_t>(first + i);
        fake.incoming.push_back(m);
    }
    FakeAdapter fake;
    uint64_t now = 1000;
};

}  // namespace

TEST_F(CanChannel, OpensBothObjectsOnceAndClosesThemOnce)
{
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x601, 0x581), 0);
    EXPECT_EQ(ch.ReceiveObject(), 3);
    EXPECT_EQ(ch.SendObject(), 15);
    EXPECT_EQ(static_cast<uint16_t>(ch.Open(0x601, 0x581)), 0xA001);
    EXPECT_EQ(ch.ReceiveObject(), 3) << "the first objects stay open";
    ch.Close();
    ch.Close();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"OpenRcv", "OpenSnd", "Close3", "Close15"}));

    fake.calls.clear();
    fake.refuseSndObj = true;
    EXPECT_EQ(static_cast<uint16_t>(ch.Open(0x601, 0x581)), 0xA001);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"OpenRcv", "OpenSnd", "Close3"}));
    EXPECT_EQ(ch.ReceiveObject(), -1);
    EXPECT_EQ(ch.SendObject(), -1);
    fake.refuseSndObj = false;
    EXPECT_EQ(ch.Open(0x601, 0x581), 0) << "starts from scratch after a failure";

    C_CommCan other;
    fake.refuseRcvObj = true;
    EXPECT_EQ(static_cast<uint16_t>(other.Open(0x601, 0x581)), 0xA001);
    EXPECT_EQ(other.ReceiveObject(), -1);
}

TEST_F(CanChannel, SendSplitsIntoMessagesOfEightBytes)
{
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x607, 0x587), 0);
    uint8_t data[20];
    for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i);
    short sent = -1;
    EXPECT_EQ(ch.Send(data, 0, &sent, 0), 0);
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(fake.written.empty());

    ASSERT_EQ(ch.Send(data, 20, &sent, 0), 0);
    EXPECT_EQ(sent, 20);
    ASSERT_EQ(fake.written.size(), 3u);
    EXPECT_EQ(fake.written[0].data.size(), 8u);
    EXPECT_EQ(fake.written[1].data.size(), 8u);
    EXPECT_EQ(fake.written[2].data, (std::vector<uint8_t>{16, 17, 18, 19}));
    for (const Written& w : fake.written) {
        EXPECT_EQ(w.id, 0x607);
        EXPECT_EQ(w.handle, 15);
    }
}

TEST_F(CanChannel, RefusedWritesEndInATimeOutOrAnAdapterError)
{
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x601, 0x581), 0);
    uint8_t data[20] = {};
    short sent = -1;

    fake.refuseWrites = 5;  // refused a few times within the window: retried, then taken
    EXPECT_EQ(ch.Send(data, 8, &sent, 0), 0);
    EXPECT_EQ(sent, 8);

    // The first message goes, then the adapter refuses for longer than 100 ms without an error.
    fake.acceptFirst = 1;
    fake.refuseWrites = -1;
    const uint64_t before = now;
    EXPECT_EQ(static_cast<uint16_t>(ch.Send(data, 20, &sent, 0)), 0x8004);
    EXPECT_EQ(sent, 8) << "the bytes written before stay counted";
    EXPECT_GE(now - before, 100u);

    fake.error = 1;
    const uint64_t start = now;
    EXPECT_EQ(static_cast<uint16_t>(ch.Send(data, 20, &sent, 0)), 0xA002);
    EXPECT_EQ(sent, 0);
    EXPECT_LT(now - start, 10u) << "an adapter error ends the send at once";

    fake.refuseWrites = 0;  // accepted while the adapter reports an error: it counts as sent
    EXPECT_EQ(ch.Send(data, 20, &sent, 0), 0);
    EXPECT_EQ(sent, 20);
}

TEST_F(CanChannel, BlocksTakeNoMoreThanTheyNeedAndNoMessageMoreThanEightBytes)
{
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x601, 0x581), 0);
    uint8_t block[10 + 8];
    std::fill(std::begin(block), std::end(block), 0xCC);
    short count = 55;
    EXPECT_EQ(ch.ReceiveBlock(block, 10, &count, 0, 0, 100), 0);
    EXPECT_EQ(count, 55);

    Incoming8(0x10);
    Incoming8(0x20, 15);  // a length field beyond 8, with 15 bytes behind it
    EXPECT_EQ(ch.ReceiveBlock(block, 10, &count, 0, 1, 100), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(block[7], 0x17);
    EXPECT_EQ(block[8], 0x20);
    EXPECT_EQ(block[9], 0x21);
    EXPECT_EQ(block[10], 0xCC) << "nothing written past the block";

    // Polled: a message of 15 counts as 8.
    ASSERT_EQ(ch.ReceiveBlock(block, 12, &count, 0, 0, 0), 0);
    Incoming8(0x30, 15);
    short err = -1;
    EXPECT_TRUE(ch.PollBlock(&err, &count));
    EXPECT_EQ(count, 8);
    EXPECT_EQ(block[8], 0x20) << "the ninth byte is not taken from the long message";
    EXPECT_TRUE(ch.PollBlock(&err, &count)) << "no message, no error: still busy";
    Incoming8(0x40);
    EXPECT_FALSE(ch.PollBlock(&err, &count));
    EXPECT_EQ(count, 12);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(ch.PollBlock(&err, &count)) << "complete";
    EXPECT_EQ(err, 0);

    EXPECT_EQ(static_cast<uint16_t>(ch.ReceiveBlock(block, 4, &count, 0, 1, 50)), 0x8005);
    EXPECT_EQ(count, 0);
    fake.error = 2;
    EXPECT_EQ(static_cast<uint16_t>(ch.ReceiveBlock(block, 4, &count, 0, 1, 50)), 0xA002);
    ASSERT_EQ(ch.ReceiveBlock(block, 4, &count, 0, 0, 0), 0);
    EXPECT_FALSE(ch.PollBlock(&err, &count));
    EXPECT_EQ(static_cast<uint16_t>(err), 0xA002);
}

TEST_F(CanChannel, FramesAreReadWithTheirLengthAndAtMostEightBytes)
{
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x601, 0x581), 0);
    short err = -1;
    EXPECT_FALSE(ch.RcvReady(&err));
    EXPECT_EQ(err, 0);
    fake.error = 1;
    Incoming8(0x50, 3);
    EXPECT_TRUE(ch.RcvReady(&err));
    EXPECT_EQ(err, 0) << "the frame receive reports no codes";
    uint8_t frame[8 + 8];
    std::fill(std::begin(frame), std::end(frame), 0xCC);
    uint16_t len = 0;
    ch.ReadMsg(frame, &len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(frame[2], 0x52);
    EXPECT_EQ(frame[3], 0xCC);

    Incoming8(0x60, 15);
    ch.ReadMsg(frame, &len);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(frame[7], 0x67);
    EXPECT_EQ(frame[8], 0xCC) << "a long length field is cut to 8 data bytes";
}

TEST_F(CanChannel, AnAdapterErrorWhileWaitingForAFrameIsReportedAtOnce)
{
    // The SDO client waits through RcvReady alone: an adapter that has gone bus-off while it
    // waits must end the wait with the adapter's error, not leave it to the transfer's time-out.
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x601, 0x581), 0);
    short err = -1;
    EXPECT_FALSE(ch.RcvReady(&err));
    EXPECT_EQ(err, 0) << "no frame, no error: still waiting";
    fake.error = 0x80;
    EXPECT_TRUE(ch.RcvReady(&err));
    EXPECT_EQ(static_cast<uint16_t>(err), 0xA002);

    // A frame that waits is taken first; the error is not looked at then.
    Incoming8(0x70, 8);
    EXPECT_TRUE(ch.RcvReady(&err));
    EXPECT_EQ(err, 0);
}

TEST_F(CanChannel, ARepeatRequestIsIgnoredNotReadPastTheFrame)
{
    // CAN cannot send its last frame again: the request to do so writes nothing.
    C_CommCan ch;
    ASSERT_EQ(ch.Open(0x605, 0x585), 0);
    uint8_t frame[8] = {0x80, 0xF1, 0x30, 0, 0, 0, 0, 0};
    short sent = -1;
    EXPECT_EQ(ch.Send(frame, kCommRepeatLastFrame, &sent, 0), 0);
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(fake.written.empty());
}
