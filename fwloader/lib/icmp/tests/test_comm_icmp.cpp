// The Ethernet channel against the simulator's responder, in a network of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "CommIcmp.h"
#include "IcmpResponder.h"
#include "PrivateNetwork.h"

namespace {

using qzsim::Frame;
using qzsim::IcmpResponder;

constexpr const char* kDevice = "10.77.0.2";

Frame Reversed(const Frame& request) { return Frame(request.rbegin(), request.rend()); }

// Each test talks through a real raw socket to a responder that sends every payload back reversed,
// so a reply that merely echoed the request's bytes would fail the comparison. The order in SetUp
// matters: first the network, then the responder, then the driver.
class IcmpChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = qzsim::EnterPrivateNetwork(kDevice);
        if (!why.empty())
            GTEST_SKIP() << "needs a private network namespace and raw sockets (runs as root in CI): " << why;
        ASSERT_EQ(responder.Start(), 0);
        // The driver call gets a writable array, so the address is spelled out again; it must stay
        // the same as kDevice, where the responder answers.
        char address[] = "10.77.0.2";
        ASSERT_EQ(C_SndHex::DrvInitEthernet(address), 0);
        ASSERT_EQ(C_SndHex::DrvInitializedF, DRV_ETHERNET);
    }
    // GoogleTest calls this even when SetUp skipped or failed, so the driver may never have been
    // opened here.
    void TearDown() override { C_SndHex::DrvCloseEthernet(); }

    // Polls until an answer is ready or n polls (20 ms each at most) have passed.
    bool Await(short& error, int polls = 100)
    {
        // The default of 100 polls gives up after 2 s at most, the 5 polls used for a lost reply
        // after 100 ms.
        for (int i = 0; i < polls; ++i) {
            if (ch.RcvReady(&error)) return true;
        }
        return false;
    }
    // Call this only after Await has returned true. The buffer leaves room beyond the longest
    // payload of 1500 bytes.
    Frame Read()
    {
        uint8_t answer[2048] = {};
        uint16_t len = 0;
        ch.ReadMsg(answer, &len);
        return Frame(answer, answer + len);
    }
    IcmpResponder responder{inet_addr(kDevice), Reversed};
    C_CommIcmp ch;
};

}  // namespace

TEST_F(IcmpChannel, EachFrameGoesOutAsAnEchoRequestAndItsReplyComesBack)
{
    const Frame frame = {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 9};
    short sent = 0;
    ASSERT_EQ(ch.Send(frame.data(), 8, &sent, 0), 0);
    EXPECT_EQ(sent, 16) << "the ICMP header counts";
    // The first request after the driver is opened carries sequence number 1; the tests here rely
    // on that count starting anew.
    EXPECT_EQ(fwl::IcmpLastSequence(), 1);
    short error = -1;
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Read(), Reversed(frame));

    // A large segment travels in one request.
    Frame big(1025);
    // The bytes count up modulo 256, so a shifted or cut segment does not match its reversed copy.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(ch.Send(big.data(), 1025, &sent, 0), 0);
    EXPECT_EQ(sent, 1033);
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(Read(), Reversed(big));
    EXPECT_EQ(fwl::IcmpLastSequence(), 2);

    // One byte more than the longest payload. The code is compared as unsigned because 0x8003 in a
    // short is negative.
    uint8_t tooBig[1501] = {};
    EXPECT_EQ(static_cast<uint16_t>(ch.Send(tooBig, 1501, &sent, 0)), 0x8003);
}

TEST_F(IcmpChannel, ALostReplyIsFetchedAgainByRepeatingTheRequest)
{
    responder.InjectFault(IcmpResponder::Fault::NoAnswer);
    const Frame frame = {0x60, 1, 2, 3, 4, 5, 6, 7};
    short sent = 0;
    ASSERT_EQ(ch.Send(frame.data(), 8, &sent, 0), 0);
    short error = -1;
    EXPECT_FALSE(Await(error, 5));
    // A null pointer with length 0xFFFF asks for the last frame again, so 16 bytes go out as
    // before: 8 of header and 8 of the kept frame.
    ASSERT_EQ(ch.Send(nullptr, 0xFFFF, &sent, 0), 0);
    EXPECT_EQ(sent, 16);
    EXPECT_EQ(fwl::IcmpLastSequence(), 1) << "a repeat keeps the sequence number";
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Read(), Reversed(frame));
    EXPECT_EQ(responder.RequestsSeen(), 2u);
    EXPECT_EQ(responder.RequestsServed(), 1u) << "the device saw the same request twice";
}

TEST_F(IcmpChannel, RepliesOfOthersArePassedOverAndALateReplyIsAnError)
{
    responder.InjectFault(IcmpResponder::Fault::ForeignIdFirst);
    const Frame frame = {0x41, 0, 0, 0, 0, 0, 0, 0};
    short sent = 0;
    ASSERT_EQ(ch.Send(frame.data(), 8, &sent, 0), 0);
    short error = -1;
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Read(), Reversed(frame));

    // Unlike a foreign identifier, an earlier sequence number makes the channel ready, with an
    // error instead of data.
    responder.InjectFault(IcmpResponder::Fault::StaleFirst);
    const Frame next = {0x42, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ch.Send(next.data(), 8, &sent, 0), 0);
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(static_cast<uint16_t>(error), 0xB007) << "an answer to the earlier request";
}

// The network may deliver a reply twice, and the device answers a repeated request again: the
// reply taken last, once more after the next request went out, is passed over. A reply to that
// earlier request with other content is still a late answer.
TEST_F(IcmpChannel, TheReplyTakenLastOnceMoreIsPassedOver)
{
    // The second copy still waits in the socket when the next request goes out. It then carries
    // sequence number 1 while 2 is expected, which would be 0xB007 if the channel did not know it
    // as the reply already taken.
    responder.InjectFault(IcmpResponder::Fault::DuplicateAnswer);
    const Frame first = {0x41, 1, 0, 0, 0, 0, 0, 0};
    short sent = 0;
    ASSERT_EQ(ch.Send(first.data(), 8, &sent, 0), 0);
    short error = -1;
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Read(), Reversed(first));

    const Frame second = {0x42, 2, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ch.Send(second.data(), 8, &sent, 0), 0);
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(error, 0) << "the copy of the first reply was taken as a late answer";
    EXPECT_EQ(Read(), Reversed(second));

    responder.InjectFault(IcmpResponder::Fault::StaleFirst);
    const Frame third = {0x43, 3, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ch.Send(third.data(), 8, &sent, 0), 0);
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(static_cast<uint16_t>(error), 0xB007) << "another reply with the earlier sequence number";
}

TEST_F(IcmpChannel, TheSequenceNumberWrapsAround)
{
    // The next request adds one to 0xFFFF, which is 0 in 16 bits, and its reply must still be
    // matched.
    fwl::IcmpSetSequence(0xFFFF);
    const Frame frame = {0x43, 0, 0, 0, 0, 0, 0, 0};
    short sent = 0;
    ASSERT_EQ(ch.Send(frame.data(), 8, &sent, 0), 0);
    EXPECT_EQ(fwl::IcmpLastSequence(), 0);
    short error = -1;
    ASSERT_TRUE(Await(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Read(), Reversed(frame));
}

// This needs no network, since no socket is opened.
TEST(IcmpDriver, ClosingLeavesTheSocketAndOnlyClosesItsOwnDriver)
{
    C_SndHex::DrvInitializedF = DRV_V24;
    C_SndHex::DrvCloseEthernet();
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_V24);
    // The driver state is static and outlives the test, so it is put back for those that follow.
    C_SndHex::DrvInitializedF = DRV_NONE;
}
