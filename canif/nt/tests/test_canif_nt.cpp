// canif_nt against the dongle driver's stand-in behind the driver manager, the dongle on the
// simulated CAN bus with a probe node on the other side.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "CanBusProbe.h"
#include "CanBusServer.h"
#include "../../common/tests/LibraryEntries.h"
#include "CanTypes.h"
#include "DriverStandin.h"

using namespace qzsim;
using Fault = CanplxntDevice::Fault;
using FaultKind = CanplxntDevice::FaultKind;

namespace {

// clang-format off
#define NT_ENTRIES(X)                                                                                                  \
    X(CANOpenDevice) X(CANCloseDevice) X(CANReset) X(CANError) X(CANOverrun) X(CANSetGlobalMsk) X(CANSetDiagMsk)       \
    X(CANOpenSndObj) X(CANOpenRcvObj) X(CANCloseObj) X(CANSndReady) X(CANWrMsg) X(CANRcvReady) X(CANRdMsg)             \
    X(CANFlushRcvBuf) X(CANFlushRcvAll) X(CANOpenMsgFifo) X(CANCloseMsgFifo) X(CANClearMsgFifo) X(CANMsgInFifo)        \
    X(CANRdFifoMsg) X(CANRdPort) X(CANRdStatus) X(GetLastErrorX)
// clang-format on

QZ_CANIF_LIBRARY(Nt, CANIF_NT_PATH, NT_ENTRIES);

uint32_t Code(uint32_t function, uint32_t method = 0) { return 0xC0020000u | (function << 2) | method; }

class CanIfNt : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string base = "/tmp/qz_canif_nt_" + std::to_string(getpid());
        bus = std::make_unique<CanBusServer>(base + "_can.sock", 0x7F0, 0x7F1, nullptr);
        ASSERT_EQ(bus->Start(), 0);
        manager = std::make_unique<DriverStandin>(base + "_drv.sock");
        manager->AddService("CANPLXNT", true);
        manager->SetCanBus(bus->SocketPath());
        ASSERT_EQ(manager->Start(), 0);
        setenv("QZ_DRIVER_SOCKET", manager->SocketPath().c_str(), 1);
        ASSERT_EQ(probe.Connect(bus->SocketPath()), 0);
        nt.Load();
    }
    void TearDown() override
    {
        if (nt.CANCloseDevice) nt.CANCloseDevice();
        manager->Stop();
        bus->Stop();
        unsetenv("QZ_DRIVER_SOCKET");
    }
    CanplxntDevice& Dongle() { return manager->Dongle(); }
    size_t CallCount() { return Dongle().Calls().size(); }
    // The last error, read (and so cleared).
    std::pair<uint32_t, uint16_t> LastError()
    {
        uint16_t source = 0xFFFF;
        const uint32_t code = nt.GetLastErrorX(&source);
        return {code, source};
    }
    // Waits until the dongle is on the bus: the probe hears a frame of it.
    void Join()
    {
        const uint8_t hello[1] = {0};
        ASSERT_EQ(nt.CANWrMsg(15, hello, 1, 0x7FE), 1);
        ASSERT_TRUE(probe.Next(3000).has_value());
    }
    // Gives the bus time to carry the probe's frames to the dongle's socket.
    void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

    std::unique_ptr<CanBusServer> bus;
    std::unique_ptr<DriverStandin> manager;
    CanBusProbe probe;
    Nt nt;
};

}  // namespace

TEST_F(CanIfNt, ControlCodesAndRecordsByteForByte)
{
    ASSERT_EQ(nt.CANOpenDevice(4, 0, 2), 1);
    nt.CANSetGlobalMsk(0x7F0);
    int16_t rcv = -1, snd = -1;
    ASSERT_EQ(nt.CANOpenRcvObj(&rcv, 0x581, nullptr, 0, 0, 7), 1);
    EXPECT_EQ(rcv, 1);
    ASSERT_EQ(nt.CANOpenSndObj(&snd, 0x601, 0, 0), 1);
    EXPECT_EQ(snd, 15);
    const uint8_t data[3] = {0xA1, 0xA2, 0xA3};
    ASSERT_EQ(nt.CANWrMsg(snd, data, 3, 0x601), 1);
    EXPECT_EQ(nt.CANSndReady(snd), 1);
    EXPECT_EQ(nt.CANRcvReady(rcv), 0);
    nt.CANReset();
    EXPECT_EQ(nt.CANRdPort(2), 0x0C);
    nt.CANCloseObj(rcv);
    nt.CANCloseObj(snd);  // the send handle: no request
    ASSERT_EQ(nt.CANCloseDevice(), 1u);

    using Bytes = std::vector<uint8_t>;
    const uint8_t dev = CanplxntDevice::kDeviceNumber;
    const std::vector<CanplxntDevice::Call> expected = {
        {Code(1), Bytes{0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 8},
        {Code(2), Bytes{0, 0, dev, 0, 0xF0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        {Code(6), Bytes{0, 0, dev, 0, 0x81, 0x05, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0}, 8},
        {Code(9), Bytes{0, 0, 0, 0, 15, 0, dev, 0, 0, 0, 0, 0, 0x01, 0x36, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0}, 22},
        {Code(8), Bytes{0, 0, 0, 0, 15, 0, dev, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 22},
        {Code(11), Bytes{0, 0, 0, 0, 1, 0, dev, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 22},
        {Code(14), Bytes{0, 0, 0}, 3},
        {Code(12), Bytes{2}, 1},
        {Code(7), Bytes{1, 0, dev, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        {Code(4), Bytes{0, 0, dev, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
    };
    const auto calls = Dongle().Calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].code, expected[i].code) << i;
        EXPECT_EQ(calls[i].input, expected[i].input) << i;
        EXPECT_EQ(calls[i].outputLength, expected[i].outputLength) << i;
    }
    const auto heard = probe.Next(3000);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->id, 0x601u);
    EXPECT_EQ(heard->length, 3);
}

TEST_F(CanIfNt, FramesStatusWordsAndLimits)
{
    ASSERT_EQ(nt.CANOpenDevice(8, 0, 1), 1);
    EXPECT_EQ(nt.CANOpenDevice(8, 0, 1), 0) << "open already";
    int16_t rcv = -1;
    ASSERT_EQ(nt.CANOpenRcvObj(&rcv, 0x581, nullptr, 0, 0, 0), 1);
    Join();

    uint8_t data[8] = {};
    uint8_t len = 0xEE;
    uint16_t id = 0xEEEE, flags = 0xEEEE;
    nt.CANRdMsg(rcv, data, &len, &id, &flags);
    EXPECT_EQ(len, 0) << "nothing pending";
    EXPECT_EQ(id, 0xEEEE) << "and nothing else written";

    // A length field above 8 hands out 8 bytes and reports 8.
    CanBusFrame longOne;
    longOne.id = 0x581;
    longOne.length = 15;
    for (uint8_t i = 0; i < kCanBusDataBytes; ++i) longOne.data[i] = static_cast<uint8_t>(0x30 + i);
    probe.Send(longOne);
    probe.Send(0x581, {0x41});
    Settle();
    ASSERT_EQ(nt.CANRcvReady(rcv), 1);
    ASSERT_EQ(nt.CANRcvReady(rcv), 1) << "a second delivery overwrites the first";
    uint8_t wide[16] = {};
    nt.CANRdMsg(rcv, wide, &len, &id, &flags);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(wide[0], 0x41);
    probe.Send(longOne);
    Settle();
    ASSERT_EQ(nt.CANRcvReady(rcv), 1);
    std::fill(std::begin(wide), std::end(wide), 0);
    nt.CANRdMsg(rcv, wide, &len, &id, &flags);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(id, 0x581);
    EXPECT_EQ(wide[7], 0x37);
    EXPECT_EQ(wide[8], 0) << "no byte beyond the eighth";

    const size_t before = CallCount();
    const uint8_t nine[9] = {};
    EXPECT_EQ(nt.CANWrMsg(15, nine, 9, 0x601), 0) << "a length above 8";
    EXPECT_EQ(nt.CANWrMsg(3, nine, 1, 0x601), 0) << "not the send handle";
    nt.CANFlushRcvBuf(7);  // not a receive object
    nt.CANCloseObj(15);
    EXPECT_EQ(CallCount(), before) << "none of these reach the driver";

    // Status words: the high byte wins, nothing is cleared but by reading.
    struct Case {
        uint32_t error, overrun;
        uint32_t expectError;
        uint8_t expectOverrun;
    };
    for (const Case c : {Case{5, 3, 0, 1}, Case{5, 0, 5, 0}}) {
        if (c.error) Dongle().InjectFault({FaultKind::ErrorByte, c.error});
        if (c.overrun) Dongle().InjectFault({FaultKind::OverrunByte, c.overrun});
        nt.CANRdStatus();
        EXPECT_EQ(nt.CANError(), c.expectError);
        EXPECT_EQ(nt.CANError(), 0u);
        EXPECT_EQ(nt.CANOverrun(), c.expectOverrun);
        EXPECT_EQ(nt.CANOverrun(), 0);
    }
    // Frames lost in the driver's queue come back as an overrun.
    for (uint8_t i = 0; i < 6; ++i) probe.Send(0x581, {i});
    Settle();
    ASSERT_EQ(nt.CANRcvReady(rcv), 1);
    EXPECT_EQ(nt.CANOverrun(), 1);

    Dongle().InjectFault({FaultKind::TransmitterBusy});
    EXPECT_EQ(nt.CANWrMsg(15, data, 1, 0x601), 0);
    EXPECT_EQ(nt.CANError(), 0u) << "busy is no error: the caller tries again";
    EXPECT_EQ(nt.CANWrMsg(15, data, 1, 0x601), 1);
}

TEST_F(CanIfNt, AReceiveRequestThatFindsNothingWaitsForTheFrame)
{
    // The driver holds such a request until the dongle hears a frame for the object (here long
    // enough to see it held), so that the caller is woken by the answer instead of asking again
    // and again.
    Dongle().SetReceiveWait(3000);
    ASSERT_EQ(nt.CANOpenDevice(8, 0, 1), 1);
    int16_t rcv = -1;
    ASSERT_EQ(nt.CANOpenRcvObj(&rcv, 0x581, nullptr, 0, 0, 0), 1);
    Join();
    uint8_t ready = 0xEE;
    std::thread waiter([&] { ready = nt.CANRcvReady(rcv); });
    bool held = false;
    for (int i = 0; i < 2000 && !held; ++i) {
        held = manager->HeldCalls() == 1;
        if (!held) usleep(1000);
    }
    EXPECT_TRUE(held) << "the request waits in the driver";
    probe.Send(0x581, {0x42});
    waiter.join();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(manager->HeldCalls(), 0u);
    uint8_t data[8] = {};
    uint8_t len = 0;
    uint16_t id = 0, flags = 0;
    nt.CANRdMsg(rcv, data, &len, &id, &flags);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(data[0], 0x42);

    // A frame for no open object does not end the wait; its time does, with nothing delivered.
    Dongle().SetReceiveWait(50);
    probe.Send(0x582, {0x43});
    EXPECT_EQ(nt.CANRcvReady(rcv), 0);
    EXPECT_EQ(manager->HeldCalls(), 0u);
}

TEST_F(CanIfNt, LastErrorSources)
{
    // The driver's device is not there while its service is stopped.
    manager->AddService("CANPLXNT", false);
    EXPECT_EQ(nt.CANOpenDevice(4, 0, 1), 0);
    EXPECT_EQ(LastError(), std::make_pair(uint32_t{ENOENT}, uint16_t{0}));
    manager->AddService("CANPLXNT", true);
    Dongle().InjectFault({FaultKind::OpenRefused});
    EXPECT_EQ(nt.CANOpenDevice(4, 0, 1), 0);
    EXPECT_EQ(LastError(), std::make_pair(uint32_t{EACCES}, uint16_t{0}));

    // A baud index or port the dongle does not run: the driver's status; the connection is closed.
    EXPECT_EQ(nt.CANOpenDevice(7, 0, 1), 0);
    EXPECT_EQ(LastError().second, 2);
    EXPECT_EQ(nt.CANOpenDevice(4, 0, 3), 0);
    EXPECT_EQ(LastError().second, 2);
    uint16_t source = 0;
    EXPECT_EQ(nt.GetLastErrorX(&source), 0u) << "read once";
    EXPECT_EQ(source, 2) << "the source stays";

    ASSERT_EQ(nt.CANOpenDevice(4, 0, 1), 1);
    int16_t h = -1;
    EXPECT_EQ(nt.CANOpenRcvObj(&h, 0x181, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(LastError(), std::make_pair(uint32_t{6}, uint16_t{2}));

    Dongle().InjectFault({FaultKind::DriverError, 0x4711});
    EXPECT_EQ(nt.CANSndReady(15), 0);
    EXPECT_EQ(LastError(), std::make_pair(uint32_t{0x11}, uint16_t{1})) << "the driver's code, low 8 bits";

    // A handle outside 0 to 14 is given back to the driver at once.
    Dongle().InjectFault({FaultKind::HandleOutside, 15});
    const size_t before = CallCount();
    EXPECT_EQ(nt.CANOpenRcvObj(&h, 0x181, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(LastError().second, 2);
    const auto calls = Dongle().Calls();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls.back().code, Code(7));
    EXPECT_EQ(calls.back().input[0], 15);

    // After the close, calls fail as system errors.
    ASSERT_EQ(nt.CANCloseDevice(), 1u);
    EXPECT_EQ(nt.CANCloseDevice(), 0u);
    EXPECT_EQ(nt.CANRcvReady(1), 0);
    EXPECT_EQ(LastError().second, 0);
}

TEST_F(CanIfNt, FifoThroughTheDriver)
{
    ASSERT_EQ(nt.CANOpenDevice(8, 0, 1), 1);
    CAN_MSG_FIFO* fifo = nullptr;
    ASSERT_EQ(nt.CANOpenMsgFifo(&fifo, 4, 1), 1);
    int16_t h = -1;
    ASSERT_EQ(nt.CANOpenRcvObj(&h, 0x281, fifo, 0, 0, 0), 1);
    Join();
    uint8_t overflow = 0xEE;
    EXPECT_EQ(nt.CANMsgInFifo(h, &overflow), 0) << "nothing yet";
    EXPECT_EQ(overflow, 0);

    // Six frames: the driver keeps four and reports the loss; the FIFO takes three of them.
    for (uint8_t i = 0; i < 6; ++i) probe.Send(0x281, {i, 0xF0});
    Settle();
    EXPECT_EQ(nt.CANRcvReady(h), 0) << "a FIFO object is served through its FIFO only";
    ASSERT_EQ(nt.CANMsgInFifo(h, &overflow), 1);
    EXPECT_EQ(overflow, 0x02) << "the driver's loss mark";
    EXPECT_EQ(fifo->writeIndex, 3);
    EXPECT_EQ(fifo->capacity, 4) << "capacity stays the library's";
    const auto code13 = Dongle().Calls().back();
    EXPECT_EQ(code13.code, Code(13, 2));
    EXPECT_EQ(code13.outputLength, 16u + 4 * 12) << "the whole FIFO";

    std::vector<uint8_t> got;
    uint8_t data[8], len = 0;
    uint16_t id = 0, flags = 0;
    while (nt.CANMsgInFifo(h, &overflow) && got.size() < 10) {
        nt.CANRdFifoMsg(h, data, &len, &id, &flags);
        EXPECT_EQ(len, 2);
        EXPECT_EQ(id, 0x281);
        got.push_back(data[0]);
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 1, 2, 3})) << "the fourth came with a second request";
    nt.CANRdFifoMsg(h, data, &len, &id, &flags);
    EXPECT_EQ(data[0], 3) << "empty: the mailbox again";
    nt.CANClearMsgFifo(h);
    nt.CANCloseObj(h);
    nt.CANCloseMsgFifo(fifo);
}

TEST_F(CanIfNt, FramesSentRightAfterTheOpenAllReachTheFifo)
{
    // A slow bus, busy with another node's frame while the dongle joins it: every frame sent once
    // the open has returned reaches its object or is counted as lost, however the bus's thread and
    // the driver's are scheduled. Repeated, since a dongle that joined late would lose the first
    // frames only when the bus got to them before it.
    bus->SetBitRate(20000);
    bus->SetFrameTiming(true);
    Dongle().SetReceiveWait(3000);
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        probe.Send(0x7FD, {0, 1, 2, 3, 4, 5, 6, 7});
        ASSERT_EQ(nt.CANOpenDevice(1, 0, 1), 1);
        CAN_MSG_FIFO* fifo = nullptr;
        ASSERT_EQ(nt.CANOpenMsgFifo(&fifo, 4, 1), 1);
        int16_t h = -1, other = -1;
        ASSERT_EQ(nt.CANOpenRcvObj(&h, 0x281, fifo, 0, 0, 0), 1);
        ASSERT_EQ(nt.CANOpenRcvObj(&other, 0x282, nullptr, 0, 0, 0), 1);
        for (uint8_t i = 1; i <= 5; ++i) probe.Send(0x281, {i});
        probe.Send(0x282, {0x60});
        // The other object's receive request waits in the driver while the five come in, and
        // takes its own frame only: the five are then at the driver.
        ASSERT_EQ(nt.CANRcvReady(other), 1);
        uint8_t data[8] = {}, len = 0;
        uint16_t id = 0, flags = 0;
        nt.CANRdMsg(other, data, &len, &id, &flags);
        EXPECT_EQ(data[0], 0x60);

        // The three oldest with the loss mark; the fourth, kept by the driver, with the next
        // request; the fifth was the one lost.
        std::vector<std::pair<uint8_t, uint8_t>> got;  // first data byte, overflow byte
        uint8_t overflow = 0xEE;
        while (nt.CANMsgInFifo(h, &overflow) && got.size() < 10) {
            nt.CANRdFifoMsg(h, data, &len, &id, &flags);
            got.emplace_back(data[0], overflow);
        }
        const std::vector<std::pair<uint8_t, uint8_t>> expected = {{1, 0x02}, {2, 0}, {3, 0}, {4, 0}};
        EXPECT_EQ(got, expected);
        nt.CANCloseObj(h);
        nt.CANCloseObj(other);
        nt.CANCloseMsgFifo(fifo);
        ASSERT_EQ(nt.CANCloseDevice(), 1u);
    }
}
