// The simulated device's scanner parameter sets, spoken to with raw messages.
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceModel.h"
#include "scanner/ScannerSetService.h"
#include "tests/RawMessages.h"

using namespace qzsim;
using qzsim::test::Ask;

namespace {

// Reads the name out of an answer to block 0: bytes 4 and 5 carry set and block, so the set
// content starts at byte 6. The string ends at the first zero byte, so the name must be
// zero-terminated within the answer.
std::string NameOf(const std::vector<uint8_t>& answer)
{
    return std::string(reinterpret_cast<const char*>(answer.data() + 6));
}

// Builds the payload of a 0x09 request: set, block and 56 data bytes, 58 in all, with each data
// byte equal to `fill`.
std::vector<uint8_t> StoreBlock(uint8_t set, uint8_t block, uint8_t fill)
{
    std::vector<uint8_t> p(58, fill);
    p[0] = set;
    p[1] = block;
    return p;
}

TEST(SimScannerSets, DefaultSetsAnswerWithTheirBlocks)
{
    DeviceModel m;
    const auto& names = DefaultScannerSetNames();
    ASSERT_EQ(names.size(), 10u);
    for (uint8_t n = 0; n < 10; ++n) {
        const auto a = Ask(m, 0x29, {n, 0});
        EXPECT_EQ(a[2], 0x29);
        EXPECT_EQ(a[3], 58);
        EXPECT_EQ(a[4], n);
        EXPECT_EQ(a[5], 0);
        EXPECT_EQ(NameOf(a), names[n]);
    }
    const ScannerSetBytes set = MakeScannerSet(names[4]);
    for (uint8_t b = 0; b < 4; ++b) {
        const auto a = Ask(m, 0x29, {4, b});
        // Block b must hold bytes 56 * b to 56 * b + 55 of the set, so block 3 ends at byte 223,
        // the last one.
        EXPECT_EQ(std::memcmp(a.data() + 6, set.data() + 56 * b, 56), 0) << int(b);
    }
}

TEST(SimScannerSets, MissingAndEmptySetsAnswerNoData)
{
    DeviceModel m;
    // The default names fill sets 0 to 9, so 10 is the first standard set not held and 127 the
    // last possible one; the other two are the empty user sets.
    for (uint8_t set : {uint8_t(10), uint8_t(127), uint8_t(0x80), uint8_t(0x81)}) {
        const auto a = Ask(m, 0x29, {set, 0});
        EXPECT_EQ(a[2], 0x29 | 0x40) << int(set);
        EXPECT_EQ(a[6], 0) << int(set);
    }
}

TEST(SimScannerSets, BadRequestsGetErrorAnswers)
{
    struct Case {
        uint8_t command;
        std::vector<uint8_t> payload;
    };
    // Each case breaks one rule and is otherwise well formed: 130 and 0x82 lie just past the last
    // set, block 4 just past the last block.
    const Case cases[] = {
        {0x29, {130, 0}},
        {0x29, {0, 4}},
        {0x29, {0}},
        {0x29, {0, 0, 0}},
        {0x09, StoreBlock(0x82, 0, 1)},
        {0x09, StoreBlock(5, 0, 1)},
        {0x09, StoreBlock(0x80, 4, 1)},
        {0x09, {0x80, 0, 1, 2}},
        {0x49, {0x82}},
        {0x49, {3}},
        {0x49, {0x80, 0}},
    };
    DeviceModel m;
    for (const auto& c : cases) {
        const auto a = Ask(m, c.command, c.payload);
        EXPECT_EQ(a[2], c.command | 0x80) << int(c.command) << " " << int(c.payload[0]);
        EXPECT_EQ(a[4], kErrBadRequest);
    }
    // Nothing of it reached a user set.
    m.Locked([](DeviceModel& d) { EXPECT_EQ(d.Extension<ScannerSetService>()->sets().count(0x80), 0u); });
}

TEST(SimScannerSets, StoredUserSetReadsBackAndClears)
{
    DeviceModel m;
    for (uint8_t b = 0; b < 4; ++b) {
        // Each block gets its own fill, 0x41 to 0x44, so blocks swapped or written over each other
        // would show on reading back.
        const auto a = Ask(m, 0x09, StoreBlock(0x81, b, uint8_t(0x41 + b)));
        EXPECT_EQ(a[2], 0x09);
    }
    for (uint8_t b = 0; b < 4; ++b) {
        const auto a = Ask(m, 0x29, {0x81, b});
        EXPECT_EQ(a[2], 0x29);
        EXPECT_EQ(a[6], 0x41 + b);
        // Byte 61 is the last of the 56 data bytes (6 + 55), so both ends of the block are
        // checked.
        EXPECT_EQ(a[61], 0x41 + b);
    }
    EXPECT_EQ(Ask(m, 0x29, {0x80, 0})[2], 0x29 | 0x40);  // the other user set untouched
    EXPECT_EQ(Ask(m, 0x49, {0x81})[2], 0x49);
    EXPECT_EQ(Ask(m, 0x29, {0x81, 0})[2], 0x29 | 0x40);
}

TEST(SimScannerSets, FaultsAimAtSetOrBlock)
{
    DeviceModel m;
    Fault unreadable;
    unreadable.kind = FaultKind::ErrorAnswer;
    unreadable.command = 0x29;
    unreadable.objectId = 3;
    unreadable.count = -1;
    m.AddFault(unreadable);
    Fault block;
    block.kind = FaultKind::ErrorAnswer;
    block.command = 0x09;
    // For a store the fault's object id is matched with the block, for a read with the set: block
    // 2 of set 0x80 fails here while reading set 2 still works.
    block.objectId = 2;
    m.AddFault(block);
    EXPECT_EQ(Ask(m, 0x29, {2, 0})[2], 0x29);
    EXPECT_EQ(Ask(m, 0x29, {3, 0})[2], 0x29 | 0x80);
    EXPECT_EQ(Ask(m, 0x09, StoreBlock(0x80, 1, 1))[2], 0x09);
    EXPECT_EQ(Ask(m, 0x09, StoreBlock(0x80, 2, 1))[2], 0x09 | 0x80);
    EXPECT_EQ(Ask(m, 0x09, StoreBlock(0x80, 3, 1))[2], 0x09);
}

}  // namespace
