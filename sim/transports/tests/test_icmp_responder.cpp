/*
 * Sends hand-made ICMP echo requests to an IcmpResponder and checks the replies byte by byte, all
 * inside a private network namespace. The fixture enters the namespace first, then opens the
 * client socket and starts the responder. Each test builds a message with EchoRequest, sends it,
 * and collects what comes back with Replies. Where the namespace cannot be set up, the tests are
 * skipped.
 */
#include "IcmpResponder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>

#include "IcmpSocket.h"
#include "PrivateNetwork.h"

using namespace qzsim;
using qzplatform::IcmpSocket;

namespace {

constexpr const char* kDevice = "10.77.0.2";

// A kernel would echo the payload unchanged, so a reversed one proves that the responder answered.
Frame Reversed(const Frame& request) { return Frame(request.rbegin(), request.rend()); }

// Builds the 8-byte header (type 8, code 0) and the payload. The identifier is copied in memory
// order, as Replies reads it back, while the sequence is written high byte first: 7 becomes 0, 7.
Frame EchoRequest(uint16_t idRaw, uint16_t seq, const Frame& payload)
{
    Frame m(8 + payload.size());
    m[0] = 8;
    std::memcpy(m.data() + 4, &idRaw, 2);
    m[6] = static_cast<uint8_t>(seq >> 8);
    m[7] = static_cast<uint8_t>(seq & 0xFF);
    std::copy(payload.begin(), payload.end(), m.begin() + 8);
    // The sum must be taken while its own field is still zero, and is stored without swapping
    // bytes.
    const uint16_t sum = InternetChecksum(m.data(), m.size());
    std::memcpy(m.data() + 2, &sum, 2);
    return m;
}

struct Reply {
    uint16_t idRaw = 0;
    uint16_t seq = 0;
    Frame payload;
};

// Echo replies from the device: waits (50 ms a poll, at most maxPolls polls) until `want` came,
// then a little longer for any that should not come.
std::vector<Reply> Replies(IcmpSocket& sock, size_t want, int maxPolls = 60)
{
    std::vector<Reply> out;
    uint8_t buf[2048];
    // Receives still made once enough replies are in, to catch surplus ones. With want 0 there are
    // three in all, about 150 ms of silence.
    int extra = 3;
    for (int i = 0; i < maxPolls && extra > 0; ++i) {
        if (out.size() >= want) --extra;
        uint32_t from = 0;
        const long n = sock.ReceiveFrom(buf, sizeof buf, from);
        // 20 bytes of IPv4 header and 8 of ICMP are the least a reply can have. This also skips
        // timeouts and errors, which return less.
        if (n < 28) continue;
        // The low four bits count 32-bit words: 5 means 20 bytes.
        const size_t ihl = (buf[0] & 0x0F) * 4u;
        if (buf[ihl] != 0) continue;  // our own requests come by too
        Reply r;
        std::memcpy(&r.idRaw, buf + ihl + 4, 2);
        r.seq = static_cast<uint16_t>(buf[ihl + 6] << 8 | buf[ihl + 7]);
        r.payload.assign(buf + ihl + 8, buf + n);
        // Summed together with its stored checksum, an intact message gives 0.
        EXPECT_EQ(InternetChecksum(buf + ihl, static_cast<size_t>(n) - ihl), 0);
        out.push_back(r);
    }
    return out;
}

class IcmpResponderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A socket belongs to the namespace it was created in, so this has to come before Open and
        // Start.
        const std::string why = EnterPrivateNetwork(kDevice);
        if (!why.empty()) GTEST_SKIP() << "needs a private network namespace (runs as root in CI): " << why;
        ASSERT_EQ(client.Open(), 0);
        // The poll length that Replies counts in.
        client.SetReceiveTimeout(50);
        ASSERT_EQ(responder.Start(), 0);
    }
    uint32_t device = inet_addr(kDevice);
    IcmpResponder responder{inet_addr(kDevice), Reversed};
    IcmpSocket client;
};

}  // namespace

TEST_F(IcmpResponderTest, AnswersEachRequestOnceWithItsIdentifierAndSequence)
{
    // Nine bytes make the message 17 long, so the checksum also has to handle an odd last byte.
    const Frame payload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Frame req = EchoRequest(0x1234, 7, payload);
    ASSERT_EQ(client.SendTo(req.data(), req.size(), device), static_cast<long>(req.size()));
    auto replies = Replies(client, 1);
    ASSERT_EQ(replies.size(), 1u) << "the kernel's own echo reply must be off";
    EXPECT_EQ(replies[0].idRaw, 0x1234);
    EXPECT_EQ(replies[0].seq, 7);
    EXPECT_EQ(replies[0].payload, Reversed(payload));

    // The same request again (a repeat after a lost reply) is answered from memory.
    ASSERT_GT(client.SendTo(req.data(), req.size(), device), 0);
    replies = Replies(client, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload, Reversed(payload));
    // Both requests were seen but only one was served, so the repeat did not run the answer
    // function again.
    EXPECT_EQ(responder.RequestsSeen(), 2u);
    EXPECT_EQ(responder.RequestsServed(), 1u);
}

TEST_F(IcmpResponderTest, InjectedFaultsShapeTheReplies)
{
    const Frame payload = {0x60, 0, 0, 0, 0, 0, 0, 0};
    responder.InjectFault(IcmpResponder::Fault::NoAnswer);
    Frame req = EchoRequest(0x0101, 1, payload);
    client.SendTo(req.data(), req.size(), device);
    EXPECT_TRUE(Replies(client, 0).empty());

    responder.InjectFault(IcmpResponder::Fault::StaleFirst);
    req = EchoRequest(0x0101, 2, {0x61});
    client.SendTo(req.data(), req.size(), device);
    auto replies = Replies(client, 2);
    ASSERT_EQ(replies.size(), 2u);
    // The stale reply carries the sequence of the request before it, so a client has to compare
    // sequences and read on.
    EXPECT_EQ(replies[0].seq, 1);
    EXPECT_EQ(replies[1].seq, 2);

    responder.InjectFault(IcmpResponder::Fault::ForeignIdFirst);
    req = EchoRequest(0x0101, 3, {0x62});
    client.SendTo(req.data(), req.size(), device);
    replies = Replies(client, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_NE(replies[0].idRaw, 0x0101);
    EXPECT_EQ(replies[1].idRaw, 0x0101);

    // A request with a broken checksum is no request.
    req = EchoRequest(0x0101, 4, {0x63});
    // Spoils the sum after EchoRequest has filled it in; the rest of the message stays valid.
    req[2] ^= 0xFF;
    client.SendTo(req.data(), req.size(), device);
    EXPECT_TRUE(Replies(client, 0).empty());
}
