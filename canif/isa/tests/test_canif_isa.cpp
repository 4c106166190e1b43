// canif_isa against the simulator's register-level ISA card on the port model, the card a node
// on the simulated CAN bus with a probe node on the other side.
#include <gtest/gtest.h>

#include <memory>

#include "../../common/tests/LibraryEntries.h"
#include "../../common/tests/PortModelTest.h"
#include "IsaCardModel.h"

using namespace qzsim;

namespace {

// clang-format off
#define ISA_ENTRIES(X)                                                                                                 \
    X(CANOpenDevice) X(CANCloseDevice) X(CANReset) X(CANError) X(CANOpenSndObj) X(CANOpenRcvObj) X(CANCloseObj)        \
    X(CANSndReady) X(CANWrMsg) X(CANRcvReady) X(CANRdMsg) X(CANFlushRcvBuf) X(CANFlushRcvAll) X(CANRdPort)             \
    X(CANWrPort) X(CANRdPortWord) X(CANSetPortBits) X(CANResetPortBits) X(WR_CAM) X(CANSwitchLED) X(CANMemCopy)        \
    X(CANSetInt03)
// clang-format on

QZ_CANIF_LIBRARY(Isa, CANIF_ISA_PATH, ISA_ENTRIES);

// The card's index port; its data port is the next address, 0x301.
constexpr uint16_t kBase = 0x300;

class CanIfIsa : public caniftest::PortModelTest<IsaCardModel> {
protected:
    // The order matters: the card model needs the bus's socket path, and the card must be on the
    // port model before that starts serving. The library comes last, when the variable naming the
    // model's socket is set. The wrappers are needed because a failed ASSERT inside a helper
    // leaves only the helper.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartBus("canif_isa"));
        card = std::make_shared<IsaCardModel>(kBase, bus->SocketPath());
        ports->Add(card);
        ASSERT_NO_FATAL_FAILURE(StartPorts());
        isa.Load();
    }
    // The library goes first, so none of its code can reach for the ports once the model has
    // stopped. The next test loads it again with an open count of 0.
    void TearDown() override
    {
        isa.lib.Unload();
        StopBusAndPorts();
    }

    Isa isa;
};

}  // namespace

TEST_F(CanIfIsa, OpenCountsEveryCallAndTestsThePresence)
{
    struct Case {
        const char* what;
        int16_t index;
        uint16_t address;
    };
    // Each refusal holds a count: the next open fails until one close.
    for (const Case c : {Case{"baud index 0", 0, kBase}, Case{"baud index 9", 9, kBase},
                         Case{"no card there", 1, 0x280}, Case{"below the card space", 1, 0x0}}) {
        EXPECT_EQ(isa.CANOpenDevice(c.index, 5, c.address), 0) << c.what;
        EXPECT_EQ(isa.CANOpenDevice(8, 5, kBase), 0) << c.what;
        // Both refused calls were counted, so the open count is 2 and only two closes bring it
        // back to 0, where an open can succeed.
        isa.CANCloseDevice();
        isa.CANCloseDevice();
        EXPECT_EQ(isa.CANOpenDevice(8, 5, kBase), 1) << c.what;
        isa.CANCloseDevice();
    }
    // Index 7 selects the pair 0x16, 0x00, whose first value differs from the 0x1C of the indexes
    // below it.
    ASSERT_EQ(isa.CANOpenDevice(7, 5, kBase), 1);
    EXPECT_EQ(Register(0x00), 0x16);
    EXPECT_EQ(Register(0x03), 0x00);
    // Only these bits are compared because the open ORs them into whatever the register held.
    EXPECT_EQ(Register(0x2C) & 0xCD, 0xCD);
    EXPECT_EQ(Register(0x10), 0) << "running";
    EXPECT_EQ(ports->Locked([&] { return card->BitRate(); }), 800000u);
    isa.CANCloseDevice();
}

TEST_F(CanIfIsa, HandlesFromBothEndsAndTheirLimits)
{
    ASSERT_EQ(isa.CANOpenDevice(8, 5, kBase), 1);
    int16_t h = -1;
    // Send objects are searched from 15 down to 1 and receive objects from 1 up; object 0 is given
    // out only on request.
    ASSERT_EQ(isa.CANOpenSndObj(&h, 0x601, 0, 0), 1);
    EXPECT_EQ(h, 15);
    ASSERT_EQ(isa.CANOpenSndObj(&h, 0x601, 0, 0), 1);
    EXPECT_EQ(h, 14);
    ASSERT_EQ(isa.CANOpenRcvObj(&h, 0x581, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(h, 1);
    ASSERT_EQ(isa.CANOpenRcvObj(&h, 0x582, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(isa.CANOpenRcvObj(&h, 0x583, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(h, 0) << "object 0 in use";
    for (int i = 2; i < 8; ++i) ASSERT_EQ(isa.CANOpenRcvObj(&h, 0x100, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(isa.CANOpenRcvObj(&h, 0x100, nullptr, 0, 0, 1), 0) << "sixth byte: objects 8 and above refused";
    EXPECT_EQ(h, 8);
    // Objects 14 and 15 are taken for sending, so this fills 8 to 13, and the failing call leaves
    // the handle one past the last object.
    while (isa.CANOpenRcvObj(&h, 0x100, nullptr, 0, 0, 0)) {}
    EXPECT_EQ(h, 16);
    EXPECT_EQ(isa.CANOpenSndObj(&h, 0x601, 0, 0), 0);
    // Handle 0 is also a valid receive handle, so only the return value tells failure from
    // success.
    EXPECT_EQ(h, 0) << "no free object gives handle 0";
    // Closing a send object writes its single bit; any object's descriptor becomes 0.
    isa.CANCloseObj(14);
    // Object 14 is bit 14 & 7 = 6 of the second release register, hence 0x40 in 0x19.
    EXPECT_EQ(Register(0x19), 0x40);
    isa.CANCloseObj(3);
    // The 0xFF was written when the device was opened.
    EXPECT_EQ(Register(0x18), 0xFF) << "a receive object's close writes no bit";
    EXPECT_EQ(Register(0x46), 0);
    EXPECT_EQ(Register(0x47), 0);
    isa.CANCloseDevice();
}

TEST_F(CanIfIsa, SendAndReceiveThroughTheObjectsDescriptorsAndData)
{
    ASSERT_EQ(isa.CANOpenDevice(8, 5, kBase), 1);
    int16_t rcv = -1, snd = -1;
    ASSERT_EQ(isa.CANOpenRcvObj(&rcv, 0x581, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(isa.CANOpenSndObj(&snd, 0x601, 0, 0), 1);
    // Object 1's descriptor lies at 0x40 + 2 * 1. 0x581 >> 3 gives 0xB0, and the low three bits,
    // 1, move to the top of the second byte: 1 << 5 = 0x20, with length 0.
    EXPECT_EQ(Register(0x42), 0xB0);
    EXPECT_EQ(Register(0x43), 0x20);
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(isa.CANWrMsg(snd, data, 9, 0x601), 0) << "a length above 8 is refused";
    // The refusal comes before any register is written, so object 15's first data register is
    // still 0.
    EXPECT_EQ(Register(0x80 + 8 * 15), 0);
    ASSERT_EQ(isa.CANWrMsg(snd, data, 3, 0x601), 1);
    EXPECT_EQ(Register(0x5E), 0xC0);
    // The second byte now carries the length as well: 0x20 | 3.
    EXPECT_EQ(Register(0x5F), 0x23);
    const auto heard = probe.Next(3000);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->id, 0x601u);
    EXPECT_EQ(heard->length, 3);
    EXPECT_EQ(heard->data[2], 3);
    // Object 15's request is bit 7 of 0x09. Waiting for the probe first makes sure that the frame
    // has gone out.
    EXPECT_EQ(Register(0x09), 0) << "the request bit cleared once sent";
    EXPECT_EQ(isa.CANSndReady(snd), 1);

    EXPECT_EQ(isa.CANRcvReady(rcv), 0);
    Hear(0x581, {7, 8, 9});
    ASSERT_EQ(isa.CANRcvReady(rcv), 1);
    uint8_t got[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t length = 0;
    uint16_t id = 0, flags = 5;
    isa.CANRdMsg(rcv, got, &length, &id, &flags);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(id, 0x581);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(got[2], 9);
    EXPECT_EQ(got[3], 0xEE) << "only length bytes are written";
    EXPECT_EQ(isa.CANRcvReady(rcv), 0);
    // A length field above 8 reads as 8, and nothing past the object's eight registers.
    isa.WR_CAM(rcv, 0x2FB0);
    // The descriptor 0x2FB0 holds 0x581 with a length field of 15. This sets object 1's ready bit
    // by hand, as no frame came in; CANRdMsg does not test the bit, it only clears it.
    isa.CANWrPort(0x04, 0x02);
    isa.CANRdMsg(rcv, got, &length, &id, &flags);
    EXPECT_EQ(length, 8);
    isa.CANCloseDevice();
}

TEST_F(CanIfIsa, ErrorLedsAndRegisterEntryPoints)
{
    struct Case {
        uint8_t reg11;
        uint32_t error;
    };
    ASSERT_EQ(isa.CANOpenDevice(8, 5, kBase), 1);
    // CANError keeps only the bits in 0x64: 0x0F leaves 0x04, and 0x9B is the exact complement, so
    // it leaves 0. The call also writes 0 back, which the read after it confirms.
    for (const Case c : {Case{0x0F, 0x04}, Case{0xFF, 0x64}, Case{0x9B, 0}}) {
        isa.CANWrPort(0x11, c.reg11);
        EXPECT_EQ(isa.CANError(), c.error) << int(c.reg11);
        EXPECT_EQ(isa.CANRdPort(0x11), 0);
    }
    isa.CANSwitchLED(0, 1);
    // Any number other than 0 means the second LED, bit 0x40; with LED 0's 0x80 that makes 0xC0.
    isa.CANSwitchLED(5, 1);
    EXPECT_EQ(Register(0x2E), 0xC0);
    // Only state 1 switches on; any other value, such as 2, switches off.
    isa.CANSwitchLED(0, 2);
    EXPECT_EQ(Register(0x2E), 0x40);
    isa.CANWrPort(0x60, 0x34);
    isa.CANWrPort(0x61, 0x12);
    // The lower register supplies the low byte: 0x34 | 0x12 << 8.
    EXPECT_EQ(isa.CANRdPortWord(0x60), 0x1234);
    isa.CANSetInt03();
    char to[4] = {};
    // Four bytes include the terminating zero of the string.
    EXPECT_EQ(isa.CANMemCopy(to, "abc", 4), to);
    EXPECT_STREQ(to, "abc");
    isa.CANCloseDevice();
}

// While the I/O base is 0 the register helpers return early: reads give 0 and writes do nothing.
// The send is refused because CANSndReady reports not ready, and closing at count 0 leaves the
// count alone.
TEST_F(CanIfIsa, BeforeAnyOpenNoPortIsTouched)
{
    const uint8_t data[1] = {1};
    EXPECT_EQ(isa.CANRdPort(0x02), 0);
    EXPECT_EQ(isa.CANWrMsg(15, data, 1, 0x601), 0);
    EXPECT_EQ(isa.CANError(), 0u);
    isa.CANReset();
    isa.CANSwitchLED(0, 1);
    isa.CANCloseDevice();
    EXPECT_TRUE(ports->Accesses().empty());
}
