#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "CommV24.h"
#include "SerialPort.h"
#include "V24Driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The serial link on COM1, mapped to a pty whose master plays the device.
class SerialChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        qzplatform::SetComPortPath(1, ptsname(master));
        ASSERT_EQ(C_SndHex::DrvInitV24(1, BAUD_115200), 0);
    }
    void TearDown() override
    {
        C_SndHex::DrvCloseV24();
        qzplatform::SetComPortPath(1, "");
        if (master >= 0) close(master);
    }
    void Feed(const Bytes& b) { ASSERT_EQ(write(master, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    Bytes Drain(size_t want)
    {
        Bytes got;
        while (got.size() < want) {
            struct pollfd pfd {
                master, POLLIN, 0
            };
            if (poll(&pfd, 1, 2000) <= 0) break;
            uint8_t buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Waits (bounded) until the port's queue holds at least n bytes: what was fed has arrived.
    bool Queued(uint32_t n)
    {
        for (int i = 0; i < 2000; ++i) {
            qzplatform::SerialStatus st;
            if (fwl::v24CurHandle->Status(st) != 0) return false;
            if (st.inQueue >= n) return true;
            usleep(1000);
        }
        return false;
    }
    // Calls RcvReady, waiting for more bytes between the calls, until it reports a frame or
    // nothing more comes for 2 s. The report, or {false, 0}.
    std::pair<bool, short> UntilFrame(C_Comm& ch)
    {
        for (;;) {
            short err = -1;
            if (ch.RcvReady(&err)) return {true, err};
            struct pollfd pfd {
                fwl::v24CurHandle->Fd(), POLLIN, 0
            };
            if (poll(&pfd, 1, 2000) <= 0) return {false, 0};
        }
    }
    int master = -1;
};

}  // namespace

TEST_F(SerialChannel, FramesGoOutWithTheirSums)
{
    C_CommV24Chk chk;
    const uint8_t sdo[8] = {0x40, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    short sent = 0;
    ASSERT_EQ(chk.Send(sdo, 8, &sent, 0), 0);
    EXPECT_EQ(sent, 9);
    EXPECT_EQ(Drain(9), (Bytes{0x40, 0x00, 0x10, 0, 0, 0, 0, 0, 0x50}));

    C_CommV24Fast fast;
    const uint8_t abc[3] = {0x61, 0x62, 0x63};
    ASSERT_EQ(fast.Send(abc, 3, &sent, 0), 0);
    EXPECT_EQ(sent, 7);
    EXPECT_EQ(Drain(7), (Bytes{0xBB, 0x03, 0x00, 0x61, 0x62, 0x63, 0xE4}));
    ASSERT_EQ(fast.Send(abc, 0, &sent, 0), 0);
    EXPECT_EQ(Drain(4), (Bytes{0xBB, 0x00, 0x00, 0xBB}));

    C_CommV24 raw;
    ASSERT_EQ(raw.Send(abc, 3, &sent, 0), 0);
    EXPECT_EQ(Drain(3), (Bytes{0x61, 0x62, 0x63}));
    // A request to repeat the last frame writes nothing (and reads nothing past the data).
    ASSERT_EQ(raw.Send(abc, kCommRepeatLastFrame, &sent, 0), 0);
    EXPECT_EQ(sent, 0);
    ASSERT_EQ(raw.Send(abc + 2, 1, &sent, 0), 0);
    EXPECT_EQ(Drain(1), (Bytes{0x63}));

    // What does not fit a frame is not sent.
    uint8_t big[2048] = {};
    EXPECT_EQ(static_cast<uint16_t>(chk.Send(big, 16, &sent, 0)), 0x8003);
    EXPECT_EQ(static_cast<uint16_t>(fast.Send(big, 2045, &sent, 0)), 0x8003);
    EXPECT_EQ(sent, 0);
}

TEST_F(SerialChannel, AFailedWriteIsReported)
{
    close(master);  // the far end hangs up: writes fail
    master = -1;
    C_CommV24Chk chk;
    const uint8_t sdo[8] = {};
    short sent = 5;
    EXPECT_EQ(static_cast<uint16_t>(chk.Send(sdo, 8, &sent, 0)), 0x8003);
    EXPECT_EQ(sent, 0);
}

TEST_F(SerialChannel, FastFramesAreFoundAfterNoiseAndChecked)
{
    C_CommV24Fast fast;
    uint8_t buf[2048] = {};
    uint16_t len = 0;
    // Nothing completes a frame before its sum byte.
    Feed({0x00, 0x7F, 0xBB, 0x03, 0x00, 0x61, 0x62, 0x63});
    ASSERT_TRUE(Queued(8));
    short err = -1;
    EXPECT_FALSE(fast.RcvReady(&err));
    EXPECT_EQ(err, 0);
    Feed({0xE4});
    EXPECT_EQ(UntilFrame(fast), std::make_pair(true, short{0}));
    fast.ReadMsg(buf, &len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x61, 0x62, 0x63}));

    Feed({0xBB, 0x03, 0x00, 0x61, 0x62, 0x63, 0xE5});
    const auto wrong = UntilFrame(fast);
    EXPECT_TRUE(wrong.first) << "a wrong sum still completes the frame";
    EXPECT_EQ(static_cast<uint16_t>(wrong.second), 0x8008);
    fast.Reset();

    Feed({0xBB, 0x00, 0x00, 0xBB});
    EXPECT_TRUE(UntilFrame(fast).first);
    fast.ReadMsg(buf, &len);
    EXPECT_EQ(len, 0);
}

TEST_F(SerialChannel, OneCallTakesWhatHasArrivedAndKeepsTheRestForTheNextFrame)
{
    // A whole frame that waits in the port is one call's work, not one call per byte; the bytes
    // behind it are the start of the next frame, as they would be in the port's queue.
    C_CommV24Fast fast;
    Bytes two = {0xBB, 0x03, 0x00, 0x61, 0x62, 0x63, 0xE4};
    two.insert(two.end(), {0xBB, 0x02, 0x00, 0x11, 0x22, 0xF0});
    Feed(two);
    ASSERT_TRUE(Queued(static_cast<uint32_t>(two.size())));
    short err = -1;
    ASSERT_TRUE(fast.RcvReady(&err));
    EXPECT_EQ(err, 0);
    uint8_t buf[2048] = {};
    uint16_t len = 0;
    fast.ReadMsg(buf, &len);
    EXPECT_EQ(Bytes(buf, buf + len), (Bytes{0x61, 0x62, 0x63}));
    fast.Reset();  // as before each request: a frame in the making goes, the queue stays
    ASSERT_TRUE(fast.RcvReady(&err)) << "the second frame came with the first";
    EXPECT_EQ(err, 0);
    fast.ReadMsg(buf, &len);
    EXPECT_EQ(Bytes(buf, buf + len), (Bytes{0x11, 0x22}));
    EXPECT_FALSE(fast.RcvReady(&err));

    // Closing the port discards its queue, and with it what the channel kept of it.
    C_CommV24Chk chk;
    Feed({1, 2, 3, 4, 5, 6, 7, 8, 36, 9, 9});
    ASSERT_TRUE(Queued(11));
    ASSERT_TRUE(chk.RcvReady(&err));
    chk.ReadMsg(buf, &len);
    C_SndHex::DrvCloseV24();
    ASSERT_EQ(C_SndHex::DrvInitV24(1, BAUD_115200), 0);
    Feed({1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(Queued(8));
    EXPECT_FALSE(chk.RcvReady(&err)) << "the two old bytes do not complete this frame";
    Feed({8});
    EXPECT_EQ(UntilFrame(chk), std::make_pair(true, short{0}));
}

TEST_F(SerialChannel, AFastFrameLongerThanTheBufferIsDroppedAndTheNextOneTaken)
{
    C_CommV24Fast fast;
    Bytes stream = {0xBB, 0xFD, 0x07};  // announces 2045 payload bytes
    stream.insert(stream.end(), 40, 0x00);
    stream.insert(stream.end(), {0xBB, 0x01, 0x00, 0x42, 0xFE});
    Feed(stream);
    EXPECT_EQ(UntilFrame(fast), std::make_pair(true, short{0}));
    uint8_t buf[2048] = {};
    uint16_t len = 0;
    fast.ReadMsg(buf, &len);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(buf[0], 0x42);
}

TEST_F(SerialChannel, NormalFramesCompleteOnTheNinthByte)
{
    C_CommV24Chk chk;
    Feed({1, 2, 3});
    ASSERT_TRUE(Queued(3));
    short err = -1;
    EXPECT_FALSE(chk.RcvReady(&err));
    chk.Reset();  // the next byte starts a new frame
    const Bytes frame = {0xBB, 1, 2, 3, 4, 5, 6, 7, 0xD7};
    Feed(Bytes(frame.begin(), frame.end() - 1));
    ASSERT_TRUE(Queued(8));
    EXPECT_FALSE(chk.RcvReady(&err));
    Feed({frame.back()});
    EXPECT_EQ(UntilFrame(chk), std::make_pair(true, short{0}));
    uint8_t buf[16] = {};
    uint16_t len = 0;
    chk.ReadMsg(buf, &len);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(Bytes(buf, buf + 8), Bytes(frame.begin(), frame.begin() + 8));

    Feed({0, 0, 0, 0, 0, 0, 0, 0, 1});
    const auto wrong = UntilFrame(chk);
    EXPECT_TRUE(wrong.first);
    EXPECT_EQ(static_cast<uint16_t>(wrong.second), 0x8008);

    C_CommV24 raw;
    EXPECT_FALSE(raw.RcvReady(&err));
}

TEST_F(SerialChannel, BlocksOfKnownLengthWithAndWithoutSum)
{
    uint8_t buf[8] = {};
    short count = 77;
    C_CommV24Chk chk;
    EXPECT_EQ(chk.ReceiveBlock(buf, 4, &count, 0, 0, 100), 0);
    EXPECT_EQ(count, 77) << "arming leaves the count alone";
    Feed({1, 2, 3, 4, 10});
    short err = -1;
    bool busy = true;
    for (int i = 0; i < 200000 && busy; ++i) busy = chk.PollBlock(&err, &count);
    EXPECT_FALSE(busy);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));

    ASSERT_EQ(chk.ReceiveBlock(buf, 2, &count, 0, 0, 100), 0);
    Feed({5, 6, 12});
    busy = true;
    for (int i = 0; i < 200000 && busy; ++i) busy = chk.PollBlock(&err, &count);
    EXPECT_EQ(static_cast<uint16_t>(err), 0x8008);

    Feed({7, 8, 9, 24});
    EXPECT_EQ(chk.ReceiveBlock(buf, 3, &count, 0, 1, 2000), 0);
    EXPECT_EQ(count, 3);

    C_CommV24 raw;
    Feed({1, 2});
    EXPECT_EQ(static_cast<uint16_t>(raw.ReceiveBlock(buf, 3, &count, 0, 1, 50)), 0x8005);
    EXPECT_EQ(count, 2);
}
