// canif_usb on the simulated CAN bus: a probe node plays the other side of the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "CanBusProbe.h"
#include "CanBusServer.h"
#include "CanIfApi.h"
#include "DynLib.h"

using namespace qzsim;
using qzplatform::DynLib;

namespace {

// The library under test, loaded at run time. The slot types come from the declarations in
// CanIfApi.h, so the calls below are checked against that header and not against the loaded
// library.
struct Usb {
    DynLib lib;
    decltype(&CANOpenDevice) open;
    decltype(&CANCloseDevice) close;
    decltype(&CANError) error;
    decltype(&CANOverrun) overrun;
    decltype(&CANSetGlobalMsk) globalMask;
    decltype(&CANOpenSndObj) openSnd;
    decltype(&CANOpenRcvObj) openRcv;
    decltype(&CANCloseObj) closeObj;
    decltype(&CANSndReady) sndReady;
    decltype(&CANWrMsg) write;
    decltype(&CANRcvReady) rcvReady;
    decltype(&CANRdMsg) read;
    decltype(&CANFlushRcvAll) flushAll;
    template <typename T>
    void Bind(T& slot, const char* name)
    {
        // A failed assertion returns from Bind only: Load goes on with the next name and the slot
        // stays null, so the test is marked as failed but not stopped here.
        slot = reinterpret_cast<T>(lib.Symbol(name));
        ASSERT_NE(slot, nullptr) << name;
    }
    void Load()
    {
        ASSERT_TRUE(lib.Load(CANIF_USB_PATH)) << lib.Error();
        Bind(open, "CANOpenDevice");
        Bind(close, "CANCloseDevice");
        Bind(error, "CANError");
        Bind(overrun, "CANOverrun");
        Bind(globalMask, "CANSetGlobalMsk");
        Bind(openSnd, "CANOpenSndObj");
        Bind(openRcv, "CANOpenRcvObj");
        Bind(closeObj, "CANCloseObj");
        Bind(sndReady, "CANSndReady");
        Bind(write, "CANWrMsg");
        Bind(rcvReady, "CANRcvReady");
        Bind(read, "CANRdMsg");
        Bind(flushAll, "CANFlushRcvAll");
    }
};

// SetUp only creates the bus. Each test calls StartBus itself, because the bit rate has to be
// chosen before the server starts.
class CanIfUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = "/tmp/qz_canif_usb_" + std::to_string(getpid()) + ".sock";
        bus = std::make_unique<CanBusServer>(path, 0x7F0, 0x7F1, nullptr);
    }
    void StartBus(uint32_t bitRate = 0)
    {
        bus->SetBitRate(bitRate);
        ASSERT_EQ(bus->Start(), 0);
        // Set before the library is loaded, so the socket path is in place however early the
        // adapter side looks for it.
        setenv(kCanBusSocketVariable, path.c_str(), 1);
        ASSERT_EQ(probe.Connect(path), 0);
        usb.Load();
    }
    void TearDown() override
    {
        // The pointer is null when loading failed or when a test has closed the device itself. The
        // device is closed while the bus still runs.
        if (usb.close) usb.close();
        bus->Stop();
        unsetenv(kCanBusSocketVariable);
    }
    // Waits until the adapter's node is on the bus: the probe hears a frame of it.
    void Join()
    {
        // Needs an open device but no send object, since CANWrMsg ignores its handle. Hearing the
        // frame also takes it out of the probe's queue, so later checks don't meet it.
        const uint8_t hello[1] = {0};
        ASSERT_EQ(usb.write(0, hello, 1, 0x7FE), 1);
        ASSERT_TRUE(probe.Next(3000).has_value());
    }
    // Polls CANRcvReady of the handle until it reports a frame (false after a few seconds).
    bool WaitReady(int16_t handle)
    {
        // The sleeps alone add up to three seconds, and the time spent in the calls comes on top.
        // Frames for other objects met on the way are stored in their mailboxes.
        for (int i = 0; i < 3000; ++i) {
            if (usb.rcvReady(handle)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    struct Read {
        uint8_t data[8];
        uint8_t len;
        uint16_t id;
    };
    Read ReadMsg(int16_t handle)
    {
        Read r{};
        // Preset to a value other than the expected 0, so the check shows that the library wrote
        // the flags.
        uint16_t flags = 0xFFFF;
        usb.read(handle, r.data, &r.len, &r.id, &flags);
        EXPECT_EQ(flags, 0);
        return r;
    }
    std::string path;
    std::unique_ptr<CanBusServer> bus;
    CanBusProbe probe;
    // The braces set every entry pointer to null, which the test in TearDown relies on.
    Usb usb{};
};

}  // namespace

// Indexes 0 to 8 open, but only a timing that matches the bus gets a frame through to the probe.
// Opening again without a close in between is part of what is exercised.
TEST_F(CanIfUsb, BaudIndexesChooseTheTimingWord)
{
    StartBus(1000000);
    struct Case {
        int16_t index;
        bool opens;
        bool heard;  // on a 1 Mbit/s bus
    };
    const Case cases[] = {{7, true, true},  {8, true, true},   {0, true, false},
                          {6, true, false}, {9, false, false}, {-1, false, false}};
    int16_t snd = -1;
    for (const Case& c : cases) {
        ASSERT_EQ(usb.open(c.index, 0, 0), c.opens ? 1 : 0) << c.index;
        if (!c.opens) continue;
        ASSERT_EQ(usb.openSnd(&snd, 0x100, 0, 0), 1);
        EXPECT_EQ(snd, 0);
        // The second byte carries the index, so a frame left over from an earlier case can't pass
        // for this one.
        const uint8_t data[2] = {0x11, static_cast<uint8_t>(c.index)};
        EXPECT_EQ(usb.write(snd, data, 2, 0x123), 1);
        const auto heard = probe.Next(c.heard ? 3000 : 200);
        EXPECT_EQ(heard.has_value(), c.heard) << c.index;
        if (heard) {
            EXPECT_EQ(heard->id, 0x123u);
            EXPECT_EQ(heard->kind, kCanKindData);
            EXPECT_EQ(heard->length, 2);
            EXPECT_EQ(heard->data[1], c.index);
        }
    }
    const uint8_t nine[9] = {};
    EXPECT_EQ(usb.write(snd, nine, 9, 0x123), 0) << "a length above 8 is refused";
    EXPECT_FALSE(probe.Next(200).has_value()) << "and nothing is sent";
}

// CANRcvReady reads the adapter's queue in order and stores each data frame with its object, but
// returns 1 only for a frame of the handle asked for. Waiting for one handle therefore fills the
// mailboxes of the others.
TEST_F(CanIfUsb, FramesForOtherObjectsWaitInTheirMailboxes)
{
    StartBus();
    ASSERT_EQ(usb.open(8, 0, 0), 1);
    int16_t h1 = -1, h2 = -1;
    ASSERT_EQ(usb.openRcv(&h1, 0x181, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(usb.openRcv(&h2, 0x182, nullptr, 0, 0, 0), 1);
    // Object 0 is given out only on request, so ordinary receive objects start at handle 1.
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);
    EXPECT_EQ(usb.error(), 0u) << "an empty receive queue is no error";
    Join();

    probe.Send(0x182, {0x22, 0x22});
    probe.Send(0x181, {0x11}, kCanKindRemote);    // dropped: a remote frame
    probe.Send(0x181, {0x11}, kCanKindExtended);  // dropped: an extended frame
    probe.Send(0x181, {0x10, 0x11, 0x12});
    ASSERT_TRUE(WaitReady(h1));
    const Read r1 = ReadMsg(h1);
    EXPECT_EQ(r1.len, 3);
    EXPECT_EQ(r1.id, 0x181);
    EXPECT_EQ(r1.data[2], 0x12) << "the data frame, not the dropped ones";
    EXPECT_EQ(usb.rcvReady(h2), 0) << "stored during the call for handle 1: not reported again";
    const Read r2 = ReadMsg(h2);
    EXPECT_EQ(r2.len, 2);
    EXPECT_EQ(r2.data[0], 0x22) << "but still handed out";

    // Two frames for one object: the second wins, the loss is reported once.
    probe.Send(0x182, {1});
    probe.Send(0x182, {2});
    // Sent last, so that waiting for h1 has to read both 0x182 frames first: 2 overwrites 1 in the
    // mailbox of h2.
    probe.Send(0x181, {9});
    ASSERT_TRUE(WaitReady(h1));
    EXPECT_EQ(ReadMsg(h2).data[0], 2);
    EXPECT_EQ(usb.overrun(), 1);
    EXPECT_EQ(usb.overrun(), 0);

    // Flushing empties the adapter's queue but keeps a pending mailbox.
    probe.Send(0x182, {7});
    probe.Send(0x181, {8});
    // Returns as soon as 7 is delivered, which leaves 8 in the adapter's queue. The flush then has
    // 8 and 5 to discard, and 6 is the first frame h1 can get.
    ASSERT_TRUE(WaitReady(h2));
    probe.Send(0x181, {5});
    probe.Send(0x7FF, {0});  // marker: once it is through, every frame before it has arrived
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    usb.flushAll();
    probe.Send(0x181, {6});
    ASSERT_TRUE(WaitReady(h1));
    EXPECT_EQ(ReadMsg(h1).data[0], 6) << "the flushed frames are gone";
}

TEST_F(CanIfUsb, TheSendObjectTakesObjectZero)
{
    StartBus();
    ASSERT_EQ(usb.open(8, 0, 0), 1);
    int16_t diag = -1, snd = -1, h = -1;
    ASSERT_EQ(usb.openRcv(&diag, 0, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(diag, 0);
    ASSERT_EQ(usb.openSnd(&snd, 0x100, 0, 0), 1);
    EXPECT_EQ(snd, 0);
    EXPECT_EQ(usb.openRcv(&h, 0, nullptr, 0, 1, 0), 0) << "object 0 is the send object now";
    ASSERT_EQ(usb.openRcv(&h, 0x300, nullptr, 0, 0, 0), 1);
    Join();
    probe.Send(0x555, {1});  // was the diagnostic object's
    probe.Send(0x300, {2});
    // Frames are read in order, so once 0x300 is reported, 0x555 has already been through the
    // dispatch and would show in object 0 if it had been accepted.
    ASSERT_TRUE(WaitReady(h));
    uint8_t data[8] = {};
    uint8_t len = 0xEE;
    uint16_t id = 0, flags = 0;
    usb.read(0, data, &len, &id, &flags);
    EXPECT_NE(id, 0x555) << "object 0 received nothing";
}

TEST_F(CanIfUsb, AdapterFaults)
{
    StartBus();
    ASSERT_EQ(usb.open(8, 0, 0), 1);
    int16_t h = -1, snd = -1;
    ASSERT_EQ(usb.openRcv(&h, 0x181, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(usb.openSnd(&snd, 0x100, 0, 0), 1);
    const uint8_t data[1] = {1};
    EXPECT_EQ(usb.sndReady(snd), 1);

    struct Case {
        uint32_t fault;
        uint32_t error;      // CANError once the fault holds
        uint8_t sendResult;  // CANWrMsg
        bool receives;       // the probe's frame reaches CANRcvReady
    };
    const Case cases[] = {
        {kCanNodeSendsRefused, 0, 0, true},  // a full send queue refuses only the send
        {kCanNodeReadsFail, 0, 1, false},    // reads fail without an empty queue: the bounded loop ends
        {kCanNodeBusOff, 0x10, 0, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(usb.open(8, 0, 0), 1) << "initialising again clears the fault";
        // Opening the device resets the object table, so the receive object has to be opened again
        // each round.
        ASSERT_EQ(usb.openRcv(&h, 0x181, nullptr, 0, 0, 0), 1);
        // Discards what the previous round sent after its checks, which would otherwise be taken
        // for the frame that brings the fault.
        while (probe.Next(100)) {}
        bus->InjectNodeFault(c.fault, 1);
        ASSERT_EQ(usb.write(snd, data, 1, 0x100), 1) << "the frame that brings the fault";
        ASSERT_TRUE(probe.Next(3000).has_value()) << "the bus has sent the fault state on by now";
        probe.Send(0x181, {3});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(usb.error(), c.error) << c.fault;
        if (c.receives) {
            EXPECT_TRUE(WaitReady(h)) << c.fault;
        } else {
            // One call is enough after the pause; with failing reads it gives up after 512
            // attempts.
            EXPECT_EQ(usb.rcvReady(h), 0) << c.fault;
        }
        EXPECT_EQ(usb.write(snd, data, 1, 0x100), c.sendResult) << c.fault;
        EXPECT_EQ(usb.sndReady(snd), c.fault == kCanNodeBusOff ? 0 : 1) << c.fault;
        bus->InjectNodeFault(0, 0);
    }
    usb.close();
    EXPECT_EQ(usb.error() & 0x200, 0x200u) << "closed: not ready";
    EXPECT_EQ(usb.close(), 0x200u) << "closing twice reports the status";
    // Keeps TearDown from closing a third time.
    usb.close = nullptr;
}
