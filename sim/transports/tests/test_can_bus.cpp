/*
 * Runs a CanBusServer inside the test process and reaches it in two ways: through adapter
 * libraries loaded at run time, which learn the socket path from an environment variable, and
 * through CanBusProbe nodes that connect to the socket directly. The simulated device takes
 * requests on 0x601 and answers on 0x581 with each byte inverted, so a test can work out the
 * answer from its own request. The server has to be started and the variable set before an adapter
 * opens its device.
 */
#include "CanBusServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "CanBusPacket.h"
#include "CanBusProbe.h"
#include "CanIfApi.h"
#include "DynLib.h"

using namespace qzsim;
using qzplatform::DynLib;

namespace {

// The device's answer function. 0x40 becomes 0xBF; the cast is needed because ~ works on int and
// would give a negative value.
Frame Inverted(const Frame& request)
{
    Frame a = request;
    for (auto& b : a) b = static_cast<uint8_t>(~b);
    return a;
}

// The process id keeps test programs that run side by side off each other's socket. Tests in one
// process share the path, so their servers must not overlap.
std::string SocketPath() { return "/tmp/qz_canbus_test_" + std::to_string(getpid()) + ".sock"; }

// The cast is unchecked: T has to match the exported function exactly. A missing symbol comes back
// as null, so test the pointer before calling it.
template <typename T>
T Entry(DynLib& lib, const char* name)
{
    return reinterpret_cast<T>(lib.Symbol(name));
}

// Each variant is a folder below QZ_CANSIM_DIR with a library of the same file name in it, so the
// folder alone picks the behaviour.
struct Adapter {
    DynLib lib;
    bool Load(const char* variant) { return lib.Load(std::string(QZ_CANSIM_DIR) + "/" + variant + "/canif_usb.so"); }
};

}  // namespace

TEST(CanBus, AdapterCarriesMessagesToTheDeviceAndBack)
{
    CanBusServer server(SocketPath(), 0x601, 0x581, Inverted);
    ASSERT_EQ(server.Start(), 0);
    // The last argument overwrites a value that an earlier test left behind.
    setenv(kCanBusSocketVariable, server.SocketPath().c_str(), 1);
    Adapter a;
    ASSERT_TRUE(a.Load("full")) << a.lib.Error();
    auto open = Entry<CANOpenDevice_t>(a.lib, "CANOpenDevice");
    auto close = Entry<CANCloseDevice_t>(a.lib, "CANCloseDevice");
    auto openRcv = Entry<CANOpenRcvObj_t>(a.lib, "CANOpenRcvObj");
    auto openSnd = Entry<CANOpenSndObj_t>(a.lib, "CANOpenSndObj");
    auto wr = Entry<CANWrMsg_t>(a.lib, "CANWrMsg");
    auto ready = Entry<CANRcvReady_t>(a.lib, "CANRcvReady");
    auto rd = Entry<CANRdMsg_t>(a.lib, "CANRdMsg");
    ASSERT_TRUE(open && close && openRcv && openSnd && wr && ready && rd);
    // The plain name is exported, its stdcall-decorated form is not.
    EXPECT_EQ(Entry<void*>(a.lib, "_CANOpenDevice@12"), nullptr);

    ASSERT_TRUE(open(8, 0, 0));
    // Only the low byte of the result is judged, so bits set above it do not count as success.
    EXPECT_FALSE(open(8, 0, 0) & 0xFF) << "already open";
    int16_t rcv = -1, snd = -1;
    ASSERT_TRUE(openRcv(&rcv, 0x581, nullptr, 0, 0, 0));
    ASSERT_TRUE(openSnd(&snd, 0x601, 0, 0));
    const uint8_t msg[8] = {0x40, 0x00, 0x10, 0, 0, 0, 0, 0};
    ASSERT_TRUE(wr(snd, msg, 8, 0x601));
    const uint8_t foreign[3] = {1, 2, 3};
    // A successful write says only that the adapter took the message. That the device ignored it
    // shows at the end, where RequestLengths holds no 3.
    ASSERT_TRUE(wr(snd, foreign, 3, 0x123)) << "another identifier: the device ignores it";

    bool got = false;
    // The answer arrives asynchronously, so this polls with 1 ms sleeps and gives up after about
    // two seconds.
    for (int i = 0; i < 2000 && !got; ++i) {
        got = ready(rcv);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got);
    // Larger than the eight data bytes of a message, because a length of 15 is reported into this
    // buffer's reader further down.
    uint8_t data[16] = {};
    uint8_t len = 0;
    uint16_t id = 0, flags = 0;
    rd(rcv, data, &len, &id, &flags);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(id, 0x581);
    EXPECT_EQ(data[0], 0xBF);
    EXPECT_FALSE(ready(rcv)) << "a message is reported once";

    // Injected after the first exchange, so that one stays a normal reference. Only the answer is
    // distorted: the second request is still logged with length 8.
    server.InjectFault(CanBusServer::Fault::LongLengthField);
    ASSERT_TRUE(wr(snd, msg, 8, 0x601));
    got = false;
    for (int i = 0; i < 2000 && !got; ++i) {
        got = ready(rcv);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got);
    rd(rcv, data, &len, &id, &flags);
    EXPECT_EQ(len, 15) << "the adapter passes the length field on as it came";
    EXPECT_EQ(server.RequestLengths(), (std::vector<size_t>{8, 8}));
    close();
}

TEST(CanBus, FaultVariantsOfTheAdapter)
{
    CanBusServer server(SocketPath(), 0x601, 0x581, Inverted);
    ASSERT_EQ(server.Start(), 0);
    setenv(kCanBusSocketVariable, server.SocketPath().c_str(), 1);
    {
        Adapter a;
        ASSERT_TRUE(a.Load("no_open_device")) << a.lib.Error();
        EXPECT_EQ(a.lib.Symbol("CANOpenDevice"), nullptr);
        // Another entry is found, which shows that the library did load and that just the one
        // symbol is absent.
        EXPECT_NE(a.lib.Symbol("CANReset"), nullptr);
    }
    {
        Adapter a;
        ASSERT_TRUE(a.Load("open_fails"));
        EXPECT_FALSE(Entry<CANOpenDevice_t>(a.lib, "CANOpenDevice")(8, 0, 0) & 0xFF);
    }
    // Both variants fail the write and differ only in CANError afterwards: non-zero for
    // writes_refused, zero for writes_busy.
    for (const char* variant : {"writes_refused", "writes_busy"}) {
        Adapter a;
        ASSERT_TRUE(a.Load(variant));
        ASSERT_TRUE(Entry<CANOpenDevice_t>(a.lib, "CANOpenDevice")(8, 0, 0));
        int16_t snd = -1;
        ASSERT_TRUE(Entry<CANOpenSndObj_t>(a.lib, "CANOpenSndObj")(&snd, 0x601, 0, 0));
        const uint8_t msg[8] = {};
        EXPECT_FALSE(Entry<CANWrMsg_t>(a.lib, "CANWrMsg")(snd, msg, 8, 0x601) & 0xFF) << variant;
        const bool error = Entry<CANError_t>(a.lib, "CANError")() != 0;
        EXPECT_EQ(error, std::string(variant) == "writes_refused") << variant;
        Entry<CANCloseDevice_t>(a.lib, "CANCloseDevice")();
    }
}

TEST(CanBus, EveryFrameReachesEveryOtherNodeAtTheBusRate)
{
    CanBusServer server(SocketPath(), 0x601, 0x581, Inverted);
    // The bus rate decides who hears whom: a names the same rate, b names none and fits, slow
    // names a different one and is cut off.
    server.SetBitRate(500000);
    ASSERT_EQ(server.Start(), 0);
    CanBusProbe a, b, slow;
    ASSERT_EQ(a.Connect(server.SocketPath(), 500000), 0);
    ASSERT_EQ(b.Connect(server.SocketPath()), 0);  // fits any bus
    ASSERT_EQ(slow.Connect(server.SocketPath(), 125000), 0);

    CanBusFrame extended;
    extended.kind = kCanKindExtended;
    // This identifier needs 29 bits, so it cannot pass for an 11-bit one.
    extended.id = 0x1ABCDEF0;
    extended.length = 2;
    ASSERT_TRUE(a.Send(extended));
    ASSERT_TRUE(a.Send(0x123, {}, kCanKindRemote));
    // It uses the device's own request identifier on purpose: had the device heard it, a length of
    // 1 would appear in RequestLengths.
    ASSERT_TRUE(slow.Send(0x601, {0x40}));  // another rate: nobody hears it, the device neither
    ASSERT_TRUE(b.Send(0x601, {0x40, 0x01}));

    std::vector<CanBusFrame> heard;
    // The order is fixed here, since the device answers only after b's request. The loop ends at
    // two frames or when Next runs out of time.
    while (auto f = a.Next(2000)) {
        heard.push_back(*f);
        if (heard.size() == 2) break;
    }
    ASSERT_EQ(heard.size(), 2u) << "b's request and the device's answer";
    EXPECT_EQ(heard[0].id, 0x601u);
    EXPECT_EQ(heard[1].id, 0x581u);
    EXPECT_EQ(heard[1].data[0], 0xBF);

    std::vector<CanBusFrame> atB;
    while (auto f = b.Next(2000)) {
        atB.push_back(*f);
        if (atB.size() == 3) break;
    }
    ASSERT_EQ(atB.size(), 3u) << "a's two frames and the answer, not its own request";
    // a's frames and b's request meet the bus from two sockets: their order is the bus's choice.
    std::vector<std::pair<uint8_t, uint32_t>> kinds;
    for (const CanBusFrame& f : atB) kinds.emplace_back(f.kind, f.id);
    // Sorting removes the arrival order from the comparison, so the expected list must itself be
    // in ascending order of kind.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::pair<uint8_t, uint32_t>>{
                         {kCanKindData, 0x581}, {kCanKindRemote, 0x123}, {kCanKindExtended, 0x1ABCDEF0}}));
    // A short wait, because here running out of time is the expected result.
    EXPECT_FALSE(slow.Next(200).has_value()) << "a node at another rate hears nothing";
    EXPECT_EQ(server.RequestLengths(), (std::vector<size_t>{2}));
}
