// The checks of an echo reply, on datagrams made by hand: no socket needed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>

#include "CommIcmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kDevice = "10.77.0.2";

struct Datagram {
    int ihl = 5;
    uint8_t protocol = 1;
    uint8_t type = 0;
    bool ownId = true;
    uint16_t seq = 0;
    size_t payload = 8;
    int totalAdjust = 0;  // added to the correct total length
    int cut = 0;          // bytes missing at the end

    Bytes Make() const
    {
        const size_t h = static_cast<size_t>(ihl) * 4;
        Bytes d(std::max<size_t>(h, 20) + 8 + payload, 0);
        d[0] = static_cast<uint8_t>(0x40 | ihl);
        const int total = static_cast<int>(h + 8 + payload) + totalAdjust;
        d[2] = static_cast<uint8_t>(total >> 8);
        d[3] = static_cast<uint8_t>(total & 0xFF);
        d[9] = protocol;
        const size_t at = std::max<size_t>(h, 20);
        d[at] = type;
        uint16_t id = fwl::IcmpIdentifier();
        if (!ownId) id ^= 0x00FF;
        std::memcpy(d.data() + at + 4, &id, 2);
        d[at + 6] = static_cast<uint8_t>(seq >> 8);
        d[at + 7] = static_cast<uint8_t>(seq & 0xFF);
        for (size_t i = 0; i < payload; ++i) d[at + 8 + i] = static_cast<uint8_t>(0xA0 + i);
        d.resize(d.size() - static_cast<size_t>(cut));
        return d;
    }
};

struct Case {
    const char* what;
    Datagram dg;
    bool fromDevice;
    bool ready;
    uint16_t error;
};

}  // namespace

TEST(IcmpReply, OnlyTheDevicesConsistentReplyToThisChannelIsTaken)
{
    IcmpOpen(kDevice);  // sets the device address and the request header (the socket may fail here)
    const Case cases[] = {
        {"the answer", {}, true, true, 0},
        {"from another address", {}, false, false, 0},
        {"not ICMP", {.protocol = 6}, true, false, 0},
        {"an echo request", {.type = 8}, true, false, 0},
        {"another process's", {.ownId = false}, true, false, 0},
        {"an answer to an earlier request", {.seq = 0xFFFF}, true, true, 0xB007},
        {"IP options: a longer header", {.ihl = 6}, true, true, 0},
        {"header length below 20", {.ihl = 4}, true, false, 0},
        {"shorter than header and ICMP header", {.payload = 0, .cut = 1}, true, false, 0},
        {"total length beyond the bytes received", {.totalAdjust = 1}, true, false, 0},
        {"total length below header and ICMP header", {.totalAdjust = -9}, true, false, 0},
        {"payload longer than a frame", {.payload = 1501}, true, false, 0},
        {"the longest payload", {.payload = 1500}, true, true, 0},
    };
    for (const Case& c : cases) {
        const Bytes d = c.dg.Make();
        int16_t error = -1;
        const uint32_t from = c.fromDevice ? inet_addr(kDevice) : inet_addr("10.77.0.3");
        EXPECT_EQ(IcmpCheckReply(d.data(), static_cast<int>(d.size()), from, &error), c.ready) << c.what;
        EXPECT_EQ(static_cast<uint16_t>(error), c.error) << c.what;
    }
}

TEST(IcmpReply, ThePayloadIsTakenFromBehindTheHeadersActualLength)
{
    IcmpOpen(kDevice);
    Datagram dg;
    dg.ihl = 6;
    dg.payload = 5;
    const Bytes d = dg.Make();
    int16_t error = -1;
    ASSERT_TRUE(IcmpCheckReply(d.data(), static_cast<int>(d.size()), inet_addr(kDevice), &error));
    fwl::IcmpSetReceived(d.data(), d.size());
    C_CommIcmp ch;
    uint8_t frame[16] = {};
    uint16_t len = 0;
    ch.ReadMsg(frame, &len);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(Bytes(frame, frame + 5), (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4}));
}

TEST(IcmpReply, ChecksumAndByteSwap)
{
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    // A message with its checksum in place sums to zero; an odd last byte counts as its high half
    // in network order.
    uint8_t msg[11] = {8, 0, 0, 0, 0x34, 0x12, 0x00, 0x01, 0x61, 0x62, 0x63};
    const uint16_t sum = IcmpChecksum(msg, 11);
    std::memcpy(msg + 2, &sum, 2);
    EXPECT_EQ(IcmpChecksum(msg, 11), 0);
    const uint8_t rfc[8] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    uint16_t expect;
    const uint8_t be[2] = {0x22, 0x0D};  // ~0xDDF2, as it goes on the wire
    std::memcpy(&expect, be, 2);
    EXPECT_EQ(IcmpChecksum(rfc, 8), expect);
}

TEST(IcmpSpacing, ARequestWaitsUntilTheTickHasMovedOnByTwo)
{
    // The spacing sleeps now instead of spinning: it still may not end before the millisecond
    // tick of the steady clock is 2 above its value at the call, whatever the sleep's timing.
    auto tick = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (int i = 0; i < 20; ++i) {
        const auto start = tick();
        fwl::IcmpRequestSpacing();
        EXPECT_GE(tick(), start + 2) << i;
    }
}
