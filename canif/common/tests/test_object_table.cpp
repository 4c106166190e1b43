// The object table and the receive dispatch of the libraries that keep their own mailboxes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MsgFifo.h"
#include "ObjectTable.h"

using namespace canif;

namespace {

// Gives each test a table that is zeroed and then reset; the member has no initialiser, so without
// the memset its bytes would be indeterminate.
struct Table : ::testing::Test {
    Table()
    {
        std::memset(&t, 0, sizeof t);
        ResetObjects(t);
    }
    // Opens a receive object that is expected to succeed and returns its handle. It uses EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    int16_t Open(uint16_t id, uint8_t useObject0 = 0, CAN_MSG_FIFO* fifo = nullptr)
    {
        int16_t h = -1;
        EXPECT_TRUE(OpenReceiveObject(t, &h, id, fifo, useObject0)) << id;
        return h;
    }
    // Delivers a frame with the consecutive bytes first, first + 1 and so on, and returns the
    // index of the object that took it, or -1. All eight bytes are filled whatever the length.
    int Deliver(uint16_t id, uint8_t first = 0, uint8_t length = 8)
    {
        uint8_t data[8];
        for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(first + i);
        return DeliverFrame(t, id, length, data, FifoDelivery::Push);
    }
    ObjectTable t;
};

}  // namespace

TEST_F(Table, DispatchOrderAndMasks)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> objects;  // receive objects 1, 2, ... in order of opening
        bool diagnostic;                // object 0 open for 0x000
        uint16_t globalMask, diagMask;
        uint16_t frame;
        int expected;
    };
    // An object matches when frame and identifier agree under its mask: 0x1FF & 0x700 and 0x123 &
    // 0x700 are both 0x100. Object 0 goes by diagMask alone, so with diagMask 0 it takes 0x124
    // although globalMask is 0x7FF.
    const Case cases[] = {
        {"only object 0, mask 0: every frame", {}, true, 0x7FF, 0, 0x5A5, 0},
        {"same identifier twice: the higher index wins", {0x123, 0x123}, false, 0x7FF, 0, 0x123, 2},
        {"global mask 0x700: 0x123 takes 0x1FF", {0x123}, false, 0x700, 0, 0x1FF, 1},
        {"global mask 0x7FF: 0x1FF is nobody's", {0x123}, false, 0x7FF, 0, 0x1FF, -1},
        {"not taken above: object 0 gets it", {0x123}, true, 0x7FF, 0, 0x124, 0},
        {"diagnostic mask keeps object 0 exact", {0x123}, true, 0x7FF, 0x7FF, 0x124, -1},
        {"object 0 by its mask", {}, true, 0x7FF, 0x700, 0x0FF, 0},
        {"nothing open: dropped", {}, false, 0x7FF, 0, 0x100, -1},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so objects and masks of the previous case must be wiped
        // first.
        std::memset(&t, 0, sizeof t);
        ResetObjects(t);
        if (c.diagnostic) Open(0x000, 1);
        for (uint16_t id : c.objects) Open(id);
        t.globalMask = c.globalMask;
        t.diagMask = c.diagMask;
        EXPECT_EQ(DispatchTarget(t, c.frame), c.expected) << c.what;
    }
}

TEST_F(Table, MailboxOverrunOnceAndOldContentStays)
{
    const int16_t h = Open(0x581);
    uint8_t data[8];
    // Starting values other than 0 make it visible that the read really stored a zero length.
    uint8_t len = 0xFF;
    uint16_t id = 0, flags = 0xFFFF;
    ReadMailbox(t, h, data, &len, &id, &flags);  // nothing pending: the zeroed mailbox
    EXPECT_EQ(len, 0);

    EXPECT_EQ(Deliver(0x581, 0x10, 3), h);
    EXPECT_FALSE(TakeOverrun(t));
    // The first frame is still unread here, so this one overwrites it and raises the overrun.
    EXPECT_EQ(Deliver(0x581, 0x20, 8), h);
    ReadMailbox(t, h, data, &len, &id, &flags);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(id, 0x581);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(data[0], 0x20) << "the newer frame wins";
    EXPECT_EQ(t.pending[h], 0);
    EXPECT_TRUE(TakeOverrun(t));
    EXPECT_FALSE(TakeOverrun(t)) << "reported once";

    std::memset(data, 0, sizeof data);
    ReadMailbox(t, h, data, &len, &id, &flags);
    EXPECT_EQ(data[7], 0x27) << "read again without a new frame: the old content";
    ReadMailbox(t, 16, data, &len, &id, &flags);
    ReadMailbox(t, -1, data, &len, &id, &flags);  // outside the table: nothing addressed
}

TEST_F(Table, FullTableAndHighestObject)
{
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(Open(static_cast<uint16_t>(0x100 + i)), i);
    EXPECT_EQ(t.highestObject, 14);
    const ObjectTable before = t;
    int16_t h = -1;
    EXPECT_FALSE(OpenReceiveObject(t, &h, 0x200, nullptr, 0));
    // The handle is written even on failure, here with the index where the search ended, so a
    // caller must go by the return value.
    EXPECT_EQ(h, 15);
    EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0) << "a failed open changes nothing";

    for (int i = 4; i <= 13; ++i) CloseObject(t, static_cast<int16_t>(i));
    EXPECT_EQ(t.highestObject, 14) << "only closing the highest index moves it";
    CloseObject(t, 14);
    EXPECT_EQ(t.highestObject, 13) << "by one";
    // Each of these ten closes names the current highest index, so the mark steps from 13 down to
    // 3 although the objects were freed above.
    for (int i = 13; i >= 4; --i) CloseObject(t, static_cast<int16_t>(i));  // already free: still counts
    EXPECT_EQ(t.highestObject, 3);
    CloseObject(t, 1);
    CloseObject(t, 2);
    EXPECT_EQ(t.highestObject, 3) << "closing below the highest leaves it";
    CloseObject(t, 3);
    // Objects 1 and 2 are free by now, yet the mark stops at 2: it is an upper bound for the
    // search, not proof that the object there is open.
    EXPECT_EQ(t.highestObject, 2);
    EXPECT_EQ(Open(0x300), 1) << "first free first";

    // Object 0 only when free; its failure leaves handle 0.
    t.objects[0].flags = kObjSend;
    EXPECT_FALSE(OpenReceiveObject(t, &h, 0x000, nullptr, 1));
    // The handle held 15 from the failed open above, so 0 shows that this failure wrote it.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Deliver(0x777), -1) << "a send object takes no frames";
    CloseObject(t, 0);
    EXPECT_EQ(Open(0x000, 1), 0);
    CloseObject(t, 0);
    EXPECT_EQ(t.highestObject, 2) << "closing object 0 never moves it";
}

TEST_F(Table, FramesForAFifoObjectArePushedOrDropped)
{
    // A 16-byte header and three 12-byte slots; a capacity of 3 holds two frames, which is why the
    // third delivery is lost.
    alignas(8) uint8_t block[16 + 3 * 12] = {};
    CAN_MSG_FIFO* fifo = reinterpret_cast<CAN_MSG_FIFO*>(block);
    ASSERT_TRUE(OpenMsgFifo(&fifo, 3, 0));
    const int16_t h = Open(0x181, 0, fifo);
    EXPECT_EQ(t.objects[h].flags, kObjReceive | kObjFifo);
    EXPECT_EQ(Deliver(0x181, 1), h);
    EXPECT_EQ(Deliver(0x181, 2), h);
    EXPECT_EQ(Deliver(0x181, 3), -1) << "full: lost";
    EXPECT_EQ(fifo->state, 1);
    EXPECT_EQ(t.pending[h], 0) << "a FIFO object is never pending";
    CAN_MSG m{};
    ASSERT_TRUE(FifoPop(fifo, &m));
    EXPECT_EQ(m.identifier, 0x181);
    EXPECT_EQ(m.data[0], 1);
    uint8_t data[8] = {};
    // The pop has just made room, so the -1 comes from the Drop mode and not from a full ring.
    EXPECT_EQ(DeliverFrame(t, 0x181, 8, data, FifoDelivery::Drop), -1);
    EXPECT_EQ(fifo->writeIndex, 2) << "dropped, not pushed";
}
