// The message FIFO: the ring's limits, wrap-around and the allocation limit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MsgFifo.h"

using namespace canif;

namespace {

// Builds a one-byte frame whose payload is the marker n, so a test can tell which frame came out.
// The braces zero every field not set here.
CAN_MSG Frame(uint8_t n)
{
    CAN_MSG m{};
    m.length = 1;
    m.identifier = 0x100;
    m.data[0] = n;
    return m;
}

}  // namespace

TEST(MsgFifo, HoldsOneLessThanItsCapacity)
{
    struct Case {
        uint16_t capacity;
        int holds;
    };
    // Capacity 1 is the degenerate ring: it holds nothing, so it reports full and empty at the
    // same time.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 3}, Case{9, 8}}) {
        CAN_MSG_FIFO* f = nullptr;
        ASSERT_TRUE(OpenMsgFifo(&f, c.capacity, 1));
        int pushed = 0;
        // The bound of 20 lies above the largest count expected, 8, so a ring that never refused
        // would fail the comparison below instead of looping for ever.
        while (pushed < 20) {
            const CAN_MSG m = Frame(static_cast<uint8_t>(pushed));
            if (!FifoPush(f, &m)) break;
            ++pushed;
        }
        EXPECT_EQ(pushed, c.holds) << c.capacity;
        EXPECT_TRUE(FifoFull(f));
        EXPECT_EQ(FifoNotEmpty(f), c.holds > 0);
        const CAN_MSG_FIFO before = *f;
        const CAN_MSG m = Frame(99);
        EXPECT_FALSE(FifoPush(f, &m));
        EXPECT_EQ(std::memcmp(&before, f, sizeof before), 0) << "a refused push leaves the header";
        CloseMsgFifo(f);
    }
}

TEST(MsgFifo, IndexesWrapAndFramesComeOutInOrder)
{
    CAN_MSG_FIFO* f = nullptr;
    ASSERT_TRUE(OpenMsgFifo(&f, 4, 1));
    EXPECT_EQ(f->totalSize, 4 * 12 + 16);
    EXPECT_EQ(f->elementSize, 12);
    std::vector<uint8_t> out;
    // Ten pushes and ten pops on four slots leave both indexes at 10 mod 4 = 2, so the later clear
    // starts from indexes that are not already 0.
    for (uint8_t n = 0; n < 10; ++n) {
        const CAN_MSG m = Frame(n);
        ASSERT_TRUE(FifoPush(f, &m));
        if (n % 2) {  // two in, two out: the indexes pass the end of the ring several times
            for (int k = 0; k < 2; ++k) {
                CAN_MSG r{};
                ASSERT_TRUE(FifoPop(f, &r));
                out.push_back(r.data[0]);
            }
        }
        EXPECT_LT(f->writeIndex, 4);
        EXPECT_LT(f->readIndex, 4);
    }
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    CAN_MSG r = Frame(0xAA);
    EXPECT_FALSE(FifoPop(f, &r));
    EXPECT_EQ(r.data[0], 0xAA) << "empty: nothing copied";

    f->state = 3;
    FifoClear(f);
    EXPECT_EQ(f->writeIndex + f->readIndex + f->state, 0);
    CloseMsgFifo(f);
    CloseMsgFifo(nullptr);
}

TEST(MsgFifo, CreationLimits)
{
    CAN_MSG_FIFO* f = nullptr;
    ASSERT_TRUE(OpenMsgFifo(&f, kMaxAllocatedCapacity, 1));
    // The limit comes from the 16-bit size field: 65524 = 5459 * 12 + 16, and one more slot would
    // make 65536, which no longer fits.
    EXPECT_EQ(f->totalSize, 65524);
    CloseMsgFifo(f);
    f = nullptr;
    EXPECT_FALSE(OpenMsgFifo(&f, kMaxAllocatedCapacity + 1, 1));
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(OpenMsgFifo(&f, 0, 1));

    // The caller's own block: any capacity, the size field holds the low 16 bits; the reserved
    // field and the slots stay as they were.
    std::vector<uint8_t> block(16 + 6000 * 12, 0x5C);
    f = reinterpret_cast<CAN_MSG_FIFO*>(block.data());
    // With allocate 0 the pointer is an input too: it must already name the caller's block.
    ASSERT_TRUE(OpenMsgFifo(&f, 6000, 0));
    EXPECT_EQ(f, reinterpret_cast<CAN_MSG_FIFO*>(block.data()));
    // 6000 * 12 + 16 = 72016, stored as 72016 - 65536 = 6480.
    EXPECT_EQ(f->totalSize, static_cast<uint16_t>(6000 * 12 + 16));
    EXPECT_EQ(f->reserved, 0x5C5C5C5Cu);
    EXPECT_EQ(block[16], 0x5C);
    CAN_MSG_FIFO* none = nullptr;
    EXPECT_FALSE(OpenMsgFifo(&none, 5, 0)) << "no block of the caller's";
}
