// The header parameter table: ids, offsets, the six value forms.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "ByteOrder.h"
#include "transfer/HeaderParams.h"

using namespace qzplatform;

namespace {
using Header = std::array<uint8_t, CONFIG_HEADER_BYTES>;
// Takes a byte offset, not a parameter index, and does no range check. HeaderParamOffset() gives
// the offset that belongs to an index.
int32_t At(const Header& h, size_t off) { return GetI32(h.data() + off); }
void Put(Header& h, size_t off, int32_t v) { PutI32(h.data() + off, v); }
}  // namespace

TEST(HeaderParams, TableCoversEverySettingOnce)
{
    std::set<uint8_t> ids(HeaderParamIds.begin(), HeaderParamIds.end());
    // The set drops duplicates, so 71 entries means 71 different ids. The number fits the layout:
    // 67 words from 4 to 268, less the variant word, plus one extra for each of the five split
    // settings.
    EXPECT_EQ(ids.size(), 71u);
    // Every setting word 4..268 except the variant word at 116 is reached; split settings twice.
    std::array<int, 69> hits{};
    for (int16_t i = 0; i < HEADER_PARAM_COUNT; ++i) {
        const size_t off = HeaderParamOffset(i);
        // These assertions also protect the counter array: the largest accepted offset, 268, gives
        // slot 67 of 69. They stop the test before a bad offset could write outside it.
        ASSERT_EQ(off % 4, 0u);
        ASSERT_GE(off, 4u);
        ASSERT_LE(off, 268u);
        ++hits[off / 4];
    }
    for (size_t k = 1; k <= 67; ++k) {
        const size_t off = 4 * k;
        // The offsets expected twice belong to the split settings, whose low byte and upper 24
        // bits are separate parameters sharing one word.
        const int want = off == 116 ? 0 : (off == 120 || off == 124 || off == 128 || off == 136 || off == 140) ? 2 : 1;
        EXPECT_EQ(hits[k], want) << "offset " << off;
    }
    // A parameter's index in the table is not its id: index 19 has id 0 and index 28 has id 22.
    // The store and compose calls take the index.
    EXPECT_EQ(HeaderParamIds[19], 0);
    EXPECT_EQ(HeaderParamIds[28], 22);
    EXPECT_EQ(HeaderParamIds[63], 85);
    EXPECT_EQ(HeaderParamIds[70], 104);
    EXPECT_EQ(HeaderParamOffset(44), 164u);
    EXPECT_EQ(HeaderParamOffset(53), 200u);
}

TEST(HeaderParams, WordFormBothWays)
{
    Header h{};
    StoreHeaderParamBytes(0, -1, h.data(), false);
    EXPECT_EQ(At(h, 4), -1);
    EXPECT_EQ(ComposeHeaderParamBytes(0, h.data(), false), -1);
    StoreHeaderParamBytes(70, 0x12345678, h.data(), false);
    EXPECT_EQ(At(h, 268), 0x12345678);
    StoreHeaderParamBytes(16, 77, h.data(), false);  // shown by no dialog, passes as it is
    EXPECT_EQ(ComposeHeaderParamBytes(16, h.data(), false), 77);
}

TEST(HeaderParams, SplitPairs)
{
    struct Case {
        int32_t low, high;  // values read
        int32_t field;      // field afterwards
    };
    const Case cases[] = {
        {0x1234, 0x56, 0x5634},  // low value's upper bits not masked before the OR
        {0x34, 0x12, 0x1234},
        {0xFB, 0x00FFFFFF, -5},
        {0, 0x12, 0x1200},
    };
    // Each is the index of a low half, and the high half follows at index + 1 with the same
    // offset.
    for (int16_t lowIndex : {28, 30, 32, 35, 37}) {
        for (const Case& c : cases) {
            Header h{};
            // The old content must leave no trace. With the pair 0 and 0x12 the field has to end
            // as 0x1200, with nothing left of 0x7777.
            Put(h, HeaderParamOffset(lowIndex), 0x7777);
            StoreHeaderParamBytes(lowIndex, c.low, h.data(), false);
            // The high value is shifted up by 8 and joined with the low one: 0x00FFFFFF becomes
            // 0xFFFFFF00, and with 0xFB the field is 0xFFFFFFFB, which is -5.
            StoreHeaderParamBytes(lowIndex + 1, c.high, h.data(), false);
            EXPECT_EQ(At(h, HeaderParamOffset(lowIndex)), c.field) << lowIndex;
        }
    }
    // Composing splits every 32-bit value and reading it back restores it.
    for (int32_t v : {0, -1, -5, 255, 256, 0x12345678, INT32_MIN, INT32_MAX}) {
        Header h{};
        Put(h, 124, v);
        const int32_t lo = ComposeHeaderParamBytes(30, h.data(), false);
        const int32_t hi = ComposeHeaderParamBytes(31, h.data(), false);
        EXPECT_EQ(lo, static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFF));
        // The shift is done unsigned, so no sign bits are drawn in and the high half is never
        // negative. INT32_MIN, for example, splits into 0 and 0x800000.
        EXPECT_EQ(hi, static_cast<int32_t>(static_cast<uint32_t>(v) >> 8));
        EXPECT_GE(hi, 0);
        Header back{};
        StoreHeaderParamBytes(30, lo, back.data(), false);
        StoreHeaderParamBytes(31, hi, back.data(), false);
        EXPECT_EQ(At(back, 124), v);
    }
    // -5 is written as 0xFB and 2^24 - 1.
    Header h{};
    Put(h, 120, -5);
    EXPECT_EQ(ComposeHeaderParamBytes(28, h.data(), false), 0xFB);
    EXPECT_EQ(ComposeHeaderParamBytes(29, h.data(), false), 0xFFFFFF);
}

TEST(HeaderParams, SixteenBitForms)
{
    Header h{};
    Put(h, 240, -100);
    EXPECT_EQ(ComposeHeaderParamBytes(63, h.data(), false), 65436);
    StoreHeaderParamBytes(63, 65436, h.data(), false);
    EXPECT_EQ(At(h, 240), -100);
    // Only the low 16 bits are used: 0x8000 is read as signed and gives -32768, while the 0x1234
    // above it is dropped.
    StoreHeaderParamBytes(63, 0x12348000, h.data(), false);
    EXPECT_EQ(At(h, 240), -32768);
    Put(h, 240, 40000);
    EXPECT_EQ(ComposeHeaderParamBytes(63, h.data(), false), 40000);
    StoreHeaderParamBytes(63, 40000, h.data(), false);
    // A field above 32767 does not survive the round trip: 40000 is composed unchanged but stored
    // as 40000 - 65536 = -25536.
    EXPECT_EQ(At(h, 240), 40000 - 65536);
    for (int16_t i = 65; i <= 69; ++i) {
        EXPECT_TRUE(HeaderParamReadOnly(i));
        // Read-only is something the caller has to ask about. The byte-level store does not refuse
        // these parameters and writes them like other 16-bit values, 65535 becoming -1.
        StoreHeaderParamBytes(i, 65535, h.data(), false);
        EXPECT_EQ(At(h, HeaderParamOffset(i)), -1);
    }
    // The neighbours on both sides pin the read-only range to exactly 65..69 at its edges.
    EXPECT_FALSE(HeaderParamReadOnly(64));
    EXPECT_FALSE(HeaderParamReadOnly(70));
}

TEST(HeaderParams, IntensityForm)
{
    Header h{};
    StoreHeaderParamBytes(19, 0x103, h.data(), false);  // only the low byte counts: code 3
    EXPECT_EQ(At(h, 80), 2);
    StoreHeaderParamBytes(19, 0x103, h.data(), true);
    // The same low byte, code 3, means index 1 on the small scale, so the last argument must match
    // the device the value came from.
    EXPECT_EQ(At(h, 80), 1);
    Put(h, 80, 3);
    EXPECT_EQ(ComposeHeaderParamBytes(19, h.data(), false), 4);
    EXPECT_EQ(ComposeHeaderParamBytes(19, h.data(), true), 1);
    // An index outside the scale is composed as code 0 instead of being passed through as a byte.
    Put(h, 80, -1);
    EXPECT_EQ(ComposeHeaderParamBytes(19, h.data(), false), 0);
}
