// canif_lpt against the simulator's register-level dongle on the port model, the dongle a node
// on the simulated CAN bus with a probe node on the other side.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../common/tests/LibraryEntries.h"
#include "../../common/tests/PortModelTest.h"
#include "CanTypes.h"
#include "LptDongleModel.h"

using namespace qzsim;

namespace {

// clang-format off
#define LPT_ENTRIES(X)                                                                                                 \
    X(CANOpenDevice) X(CANCloseDevice) X(CANReset) X(CANError) X(CANOverrun) X(CANSetGlobalMsk) X(CANSetDiagMsk)       \
    X(CANOpenSndObj) X(CANOpenRcvObj) X(CANCloseObj) X(CANSndReady) X(CANWrMsg) X(CANRcvReady) X(CANRdMsg)             \
    X(CANFlushRcvBuf) X(CANFlushRcvAll) X(CANOpenMsgFifo) X(CANCloseMsgFifo) X(CANClearMsgFifo) X(CANMsgInFifo)        \
    X(CANRdFifoMsg) X(CANInitBoard) X(CANSetPortBits) X(CANResetPortBits) X(RdRegTest)
// clang-format on

QZ_CANIF_LIBRARY(Lpt, CANIF_LPT_PATH, LPT_ENTRIES);

using Reg = LptDongleModel::RegAccess;

// Each test calls Start itself with the faults it needs, so the fixture's constructor loads
// nothing. Frames from the other side of the bus come through Hear, and the probe picks up what
// the dongle sends.
class CanIfLpt : public caniftest::PortModelTest<LptDongleModel> {
protected:
    // The dongle (the fixture's card) on parallel port 1; port 2 is empty unless asked for.
    void Start(LptDongleModel::Faults faults = {}, bool secondPort = false)
    {
        // An ASSERT inside a helper leaves just that helper; the wrapper makes Start return too,
        // so bus is not used below when it did not come up.
        ASSERT_NO_FATAL_FAILURE(StartBus("canif_lpt"));
        card = std::make_shared<LptDongleModel>(0x378, bus->SocketPath(), faults);
        ports->Add(card);
        if (secondPort) {
            second = std::make_shared<LptDongleModel>(0x278, bus->SocketPath());
            ports->Add(second);
        }
        ASSERT_NO_FATAL_FAILURE(StartPorts());
        lpt.Load();
    }
    void TearDown() override
    {
        // The entry is null when Start gave up before Load. Two closes are made because a refused
        // or repeated open can leave a second count; a close with nothing open does no harm here.
        if (lpt.CANCloseDevice) {
            lpt.CANCloseDevice();
            lpt.CANCloseDevice();
        }
        lpt.lib.Unload();
        StopBusAndPorts();
    }
    std::vector<Reg> Log()
    {
        // The lambda returns the log by value, so the copy is made under the lock and the caller
        // can go through it while the model runs on.
        return ports->Locked([&] { return card->RegisterLog(); });
    }

    // Null unless Start was called with secondPort set.
    std::shared_ptr<LptDongleModel> second;
    Lpt lpt;
};

}  // namespace

TEST_F(CanIfLpt, OpeningResetsTestsTwiceAndProgramsTheBaudIndex)
{
    struct Case {
        int16_t index;
        uint8_t btr0, btr1;
        uint32_t bitRate;
    };
    Start();
    for (const Case c : {Case{1, 0x53, 0x2F, 20000}, Case{4, 0x03, 0x1C, 125000}, Case{8, 0x00, 0x14, 1000000}}) {
        // The log keeps growing over the cases, so the length before the open marks where this
        // case's accesses begin.
        const size_t before = Log().size();
        ASSERT_EQ(lpt.CANOpenDevice(c.index, 0, 1), 1) << c.index;
        std::vector<Reg> log = Log();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(before));
        std::vector<Reg> expected = {{true, 0, 0x01}};
        const uint8_t tested[] = {4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
        // Every tested register gets a value of its own, its number plus 5 (register 4 gets 9,
        // register 29 gets 34), and is read back at once.
        for (uint8_t r : tested) {
            expected.push_back({true, r, static_cast<uint8_t>(r + 5)});
            expected.push_back({false, r, static_cast<uint8_t>(r + 5)});
        }
        // The second pass reads everything again after all the writes. It finds a register that a
        // later write to another one has changed, which the immediate read-back cannot see.
        for (uint8_t r : tested) expected.push_back({false, r, static_cast<uint8_t>(r + 5)});
        // Register 0 comes last: writing 0x00 there takes the controller out of reset mode, when
        // filter and bit timing are already in place. For index 4, 0x03 and 0x1C mean a prescaler
        // of 2 * (3 + 1) = 8 and 1 + 13 + 2 = 16 quanta, so 128 clocks a bit, or 125000 bit/s at
        // 16 MHz.
        for (const Reg w : {Reg{true, 1, 0x0E}, Reg{true, 4, 0}, Reg{true, 5, 0}, Reg{true, 6, c.btr0},
                            Reg{true, 7, c.btr1}, Reg{true, 8, 0x1A}, Reg{true, 0, 0x00}}) {
            expected.push_back(w);
        }
        // The sizes must match before the loop, which indexes expected by the length of log. A
        // full open is 1 + 30 + 15 + 7 = 53 accesses.
        ASSERT_EQ(log.size(), expected.size()) << c.index;
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_TRUE(log[i].write == expected[i].write && log[i].reg == expected[i].reg &&
                        log[i].value == expected[i].value)
                << c.index << " access " << i << ": reg " << int(log[i].reg) << " value " << int(log[i].value);
        }
        EXPECT_EQ(ports->Locked([&] { return card->BitRate(); }), c.bitRate);
        // Without this close the next case's open would be a repeated one and return 0.
        lpt.CANCloseDevice();
        EXPECT_EQ(Register(0), 0x01) << "closed: reset mode, off the bus";
    }
}

TEST_F(CanIfLpt, OpenCountsOfRefusalsAndRepeatedOpens)
{
    struct Case {
        const char* what;
        int16_t index;
        uint16_t port;
        int closesBeforeReset;  // closes until the controller is back in reset mode
    };
    Start();
    // The last number picks a branch below and is not a loop count: a row with anything but 2 is
    // checked as a failed register test. The port 2 row depends on Start leaving that port empty.
    for (const Case c : {Case{"baud index 0", 0, 1, 2}, Case{"baud index 7", 7, 1, 2}, Case{"port 0", 4, 0, 2},
                         Case{"port 3", 4, 3, 2}, Case{"no dongle on port 2", 4, 2, 1}, Case{"open twice", 4, 1, 2}}) {
        // An open that works, then the case's open: refusals count, a failed register test does not.
        ASSERT_EQ(lpt.CANOpenDevice(4, 0, 1), 1) << c.what;
        // True for the last row alone. The other rows close the first open, so that their own open
        // meets a closed device.
        const bool twice = c.index == 4 && c.port == 1;
        if (!twice) {
            lpt.CANCloseDevice();
            ASSERT_EQ(Register(0), 0x01) << c.what;
        }
        EXPECT_EQ(lpt.CANOpenDevice(c.index, 0, c.port), 0) << c.what;
        if (twice) {
            lpt.CANCloseDevice();
            EXPECT_EQ(Register(0), 0x00) << c.what << ": still open after one close";
            lpt.CANCloseDevice();
            EXPECT_EQ(Register(0), 0x01) << c.what;
        } else if (c.closesBeforeReset == 2) {
            // The refused open counted: one close brings the count back to 0.
            ASSERT_EQ(lpt.CANOpenDevice(4, 0, 1), 1) << c.what;
            // One refused and one good open make two counts, so this close leaves one and the
            // controller stays on the bus; the next close puts it into reset mode.
            lpt.CANCloseDevice();
            EXPECT_EQ(Register(0), 0x00) << c.what << ": the refused open still holds a count";
            lpt.CANCloseDevice();
            EXPECT_EQ(Register(0), 0x01) << c.what;
        } else {
            ASSERT_EQ(lpt.CANOpenDevice(4, 0, 1), 1) << c.what;
            lpt.CANCloseDevice();
            EXPECT_EQ(Register(0), 0x01) << c.what << ": a failed register test does not count";
        }
    }
}

TEST_F(CanIfLpt, InitBoardSelectsThePortAndLeavesTheControllerInResetMode)
{
    Start({}, true);
    EXPECT_EQ(lpt.CANInitBoard(0), 0);
    EXPECT_EQ(lpt.CANInitBoard(3), 0);
    EXPECT_TRUE(ports->Accesses().empty()) << "a refused port number touches nothing";
    EXPECT_EQ(lpt.CANInitBoard(2), 1);
    EXPECT_TRUE(ports->Locked([&] { return second->InResetMode(); }));
    // 30 is 25 + 5, the value the register test left behind, which shows that the test ran on this
    // dongle.
    EXPECT_EQ(ports->Locked([&] { return second->Register(25); }), 30);
    EXPECT_TRUE(Log().empty()) << "port 1's dongle untouched";
}

TEST_F(CanIfLpt, EntryPointsBeforeAnyOpenTouchNoPort)
{
    Start();
    const uint8_t data[1] = {1};
    EXPECT_EQ(lpt.CANError(), 0u);
    EXPECT_EQ(lpt.CANSndReady(15), 0);
    EXPECT_EQ(lpt.CANWrMsg(15, data, 1, 0x123), 0);
    EXPECT_EQ(lpt.CANRcvReady(0), 0);
    lpt.CANReset();
    lpt.CANSetPortBits(0, 1);
    lpt.RdRegTest();
    lpt.CANCloseDevice();
    // This refused open is followed by a close, and that pair must not reach a port either.
    EXPECT_EQ(lpt.CANOpenDevice(4, 0, 3), 0);
    lpt.CANCloseDevice();
    EXPECT_TRUE(ports->Accesses().empty());
}

TEST_F(CanIfLpt, AcceptanceFilterFromTheOpenedIdentifiersAndTheMasks)
{
    Start();
    ASSERT_EQ(lpt.CANOpenDevice(8, 0, 1), 1);
    int16_t a = -1, b = -1;
    ASSERT_EQ(lpt.CANOpenRcvObj(&a, 0x581, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(lpt.CANOpenRcvObj(&b, 0x601, nullptr, 0, 0, 0), 1);
    // The filter compares the upper eight identifier bits: 0x601 >> 3 is 0xC0, taken from the
    // object opened later.
    EXPECT_EQ(Register(4), 0xC0);
    // A 1 in register 5 means the bit is not compared, so at this point every identifier passes.
    EXPECT_EQ(Register(5), 0xFF);
    EXPECT_EQ(Register(0), 0x00) << "back out of reset mode";
    lpt.CANSetDiagMsk(0x7FF);
    // With all mask bits set, only the bits in which the opened identifiers differ stay free:
    // 0x581 >> 3 is 0xB0, and 0xB0 xor 0xC0 is 0x70. Identifier 0x687 gives 0xD0, which differs
    // from 0xC0 only in 0x10, so it passes although no object was opened for it.
    EXPECT_EQ(Register(5), 0x70);
    struct Case {
        uint16_t id;
        bool passes;
    };
    // Bits 10 and 6 to 3 must be those of 0x601; bits 9 to 7 and 2 to 0 are free.
    for (const Case c :
         {Case{0x601, true}, Case{0x581, true}, Case{0x687, true}, Case{0x201, false}, Case{0x611, false}}) {
        Hear(c.id, {1});
        EXPECT_EQ(ports->Locked([&] { return card->FramesWaiting(); }), c.passes ? 1u : 0u) << std::hex << c.id;
        // Empties the controller, so that the next case counts its own frame only.
        lpt.CANFlushRcvAll();
    }
}

TEST_F(CanIfLpt, ReceivePollDeliversReleasesSkipsRemoteFramesAndReportsOverrun)
{
    Start();
    ASSERT_EQ(lpt.CANOpenDevice(8, 0, 1), 1);
    int16_t h = -1;
    ASSERT_EQ(lpt.CANOpenRcvObj(&h, 0x581, nullptr, 0, 0, 0), 1);
    Hear(0x581, {}, kCanKindRemote);
    EXPECT_EQ(lpt.CANRcvReady(h), 0) << "a remote frame is released undelivered";
    Hear(0x581, {1, 2, 3});
    ASSERT_EQ(lpt.CANRcvReady(h), 1);
    uint8_t data[8] = {};
    uint8_t length = 0;
    // The 9 is a value the call must overwrite; starting from 0, the check on flags below would
    // prove nothing.
    uint16_t id = 0, flags = 9;
    lpt.CANRdMsg(h, data, &length, &id, &flags);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(id, 0x581);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(lpt.CANOverrun(), 0);
    // Three frames before a poll: the controller keeps two and reports the third lost.
    for (uint8_t i = 0; i < 3; ++i) Hear(0x581, {i});
    // A single poll delivers a frame, empties the controller's queue and clears its overrun, as
    // the checks below show.
    EXPECT_EQ(lpt.CANRcvReady(h), 1);
    EXPECT_EQ(lpt.CANOverrun(), 1);
    EXPECT_EQ(lpt.CANOverrun(), 0) << "reported once";
    EXPECT_EQ(ports->Locked([&] { return card->FramesWaiting(); }), 0u) << "queue released";
    EXPECT_FALSE(ports->Locked([&] { return card->DataOverrun(); })) << "overrun cleared";
}

TEST_F(CanIfLpt, SendingFillsTheTransmitRegistersAndReachesTheBus)
{
    Start({.busyPolls = 2});
    ASSERT_EQ(lpt.CANOpenDevice(8, 0, 1), 1);
    // Nine bytes, so that the refused length of 9 still describes memory that exists.
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(lpt.CANWrMsg(1, data, 8, 0x601), 0);
    const size_t before = Log().size();
    EXPECT_EQ(lpt.CANWrMsg(15, data, 9, 0x601), 0);
    EXPECT_EQ(Log().size(), before) << "a length above 8 touches no register";
    ASSERT_EQ(lpt.CANWrMsg(15, data, 8, 0x601), 1);
    // The identifier is split over two registers: 0x601 >> 3 is 0xC0, and its low three bits, 1,
    // shifted left by 5 and joined with the length 8 give 0x28. Data follows from register 12, so
    // register 19 holds the eighth byte.
    EXPECT_EQ(Register(10), 0xC0);
    EXPECT_EQ(Register(11), 0x28);
    EXPECT_EQ(Register(19), 8);
    const auto heard = probe.Next(3000);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->id, 0x601u);
    EXPECT_EQ(heard->length, 8);
    EXPECT_EQ(heard->data[7], 8);
    // The transmitter stays busy for two status reads.
    EXPECT_EQ(lpt.CANSndReady(15), 0);
    // The refused write takes the second busy status read, so the third one, in the next call,
    // finds the transmitter ready.
    EXPECT_EQ(lpt.CANWrMsg(15, data, 1, 0x601), 0);
    EXPECT_EQ(lpt.CANSndReady(15), 1);
}

TEST_F(CanIfLpt, ErrorReportsBusOffAndRestartsTheController)
{
    Start({.errorStatus = true});
    bus->InjectNodeFault(kCanNodeBusOff, 1);
    ASSERT_EQ(lpt.CANOpenDevice(8, 0, 1), 1);
    EXPECT_EQ(lpt.CANError(), 0x40u);
    const uint8_t data[1] = {1};
    ASSERT_EQ(lpt.CANWrMsg(15, data, 1, 0x601), 1);
    ASSERT_TRUE(probe.Next(3000).has_value());
    // The bus's word of the bus-off reaches the dongle in its own time.
    uint32_t error = 0;
    // The restart makes 0x80 show up in one call only, so the loop must stop on it; until then
    // 0x40 is a normal answer. The limit ends the test if the bus-off never arrives.
    for (int i = 0; i < 2000 && error != 0x80; ++i) error = lpt.CANError();
    ASSERT_EQ(error, 0x80u);
    EXPECT_EQ(Register(0) & 0x01, 0) << "the reset request cleared: back on the bus";
    EXPECT_EQ(lpt.CANError(), 0x40u);
}

TEST_F(CanIfLpt, FifoFillsWrapsAndReportsOverflow)
{
    Start();
    ASSERT_EQ(lpt.CANOpenDevice(8, 0, 1), 1);
    CAN_MSG_FIFO* fifo = nullptr;
    // One slot of a ring stays empty to tell full from empty, hence two frames in a capacity of 3.
    ASSERT_EQ(lpt.CANOpenMsgFifo(&fifo, 3, 1), 1);  // holds two
    int16_t h = -1;
    ASSERT_EQ(lpt.CANOpenRcvObj(&h, 0x181, fifo, 0, 0, 0), 1);
    uint8_t overflow = 9, data[8], length;
    uint16_t id, flags;
    // With two frames a round in three slots, a ring that keeps its indexes uses slots 0 and 1,
    // then 2 and 0, then 1 and 2.
    for (uint8_t round = 0; round < 3; ++round) {  // the ring's indexes wrap
        Hear(0x181, {static_cast<uint8_t>(10 + round)});
        Hear(0x181, {static_cast<uint8_t>(20 + round)});
        ASSERT_EQ(lpt.CANMsgInFifo(h, &overflow), 1);
        EXPECT_EQ(overflow, 0);
        EXPECT_EQ(lpt.CANRcvReady(h), 0) << "a FIFO object is never pending";
        lpt.CANRdFifoMsg(h, data, &length, &id, &flags);
        EXPECT_EQ(data[0], 10 + round);
        lpt.CANRdFifoMsg(h, data, &length, &id, &flags);
        EXPECT_EQ(data[0], 20 + round);
        EXPECT_EQ(id, 0x181);
        EXPECT_EQ(lpt.CANMsgInFifo(h, &overflow), 0);
    }
    // Full: a third frame is lost and reported once.
    Hear(0x181, {1});
    Hear(0x181, {2});
    // This call must come before the third frame. The controller itself keeps just two, so three
    // in a row would be lost there and not in the FIFO.
    ASSERT_EQ(lpt.CANMsgInFifo(h, &overflow), 1);
    Hear(0x181, {3});
    ASSERT_EQ(lpt.CANMsgInFifo(h, &overflow), 1);
    EXPECT_EQ(overflow, 1);
    ASSERT_EQ(lpt.CANMsgInFifo(h, &overflow), 1);
    EXPECT_EQ(overflow, 0);
    lpt.CANFlushRcvBuf(h);
    EXPECT_EQ(lpt.CANMsgInFifo(h, &overflow), 0);
    // The object goes first because it still refers to the FIFO.
    lpt.CANCloseObj(h);
    lpt.CANCloseMsgFifo(fifo);
}

TEST_F(CanIfLpt, ADongleGoneAfterOpenDoesNotHoldThePoll)
{
    Start({.goneAfterOpen = true});
    ASSERT_EQ(lpt.CANOpenDevice(8, 0, 1), 1);
    int16_t h = -1;
    ASSERT_EQ(lpt.CANOpenRcvObj(&h, 0x181, nullptr, 0, 0, 0), 1);
    // Every read 0xFF: a frame seems to wait for ever; the poll ends all the same.
    lpt.CANRcvReady(h);
    // Every port 0xFF reads every register as 0x77: error status, no bus-off.
    EXPECT_EQ(lpt.CANError(), 0x40u);
    // Closed first, so that the open below fails for the register test and not for being a repeat:
    // register 4 is written with 9 but reads 0x77.
    lpt.CANCloseDevice();
    EXPECT_EQ(lpt.CANOpenDevice(8, 0, 1), 0) << "the register test fails";
}
