// The fieldbus words and the preposition intensity mapping of the settings dialog.
#include <gtest/gtest.h>

#include "editors/FieldbusWords.h"

namespace {

// Checks the packing of the settings dialog's option indexes into fieldbus words and the way back.
// The compose calls shift list indexes into bit fields, the decompose calls recover them, and most
// tests run one after the other on the same value. An index of -1 stands for a list without a
// selection: the Profibus word then keeps the bits of the previous word passed in, while the
// DeviceNet words get nothing added.
TEST(ProfibusWord, FieldsTravelBothWays)
{
    TProfibusOptions o;
    o.Format = 1;
    o.NegativeValues = 1;
    o.ValueRange = 2;
    o.BankShifting = 9;
    o.Protocol = 1;
    o.UserData = 1;
    const int32_t word = ComposeProfibusWord(o, 0);
    EXPECT_EQ(word, 1 | 2 | 0x0C | (9 << 4) | (1 << 8) | (1 << 12));
    const TProfibusOptions back = DecomposeProfibusWord(word);
    EXPECT_EQ(back.Format, 1);
    EXPECT_EQ(back.NegativeValues, 1);
    EXPECT_EQ(back.ValueRange, 2);
    EXPECT_EQ(back.BankShifting, 9);
    EXPECT_EQ(back.Protocol, 1);
    EXPECT_EQ(back.UserData, 1);
}

TEST(ProfibusWord, ValueScale)
{
    struct Case {
        int32_t index;
        int32_t bits;
    } cases[] = {{0, 0}, {1, 0x04}, {2, 0x0C}};
    for (const Case& c : cases) {
        TProfibusOptions o;
        o.ValueRange = c.index;
        EXPECT_EQ(ComposeProfibusWord(o, 0), c.bits) << c.index;
        EXPECT_EQ(DecomposeProfibusWord(c.bits).ValueRange, c.index) << c.index;
    }
    // Only bit 3 set reads back as the extended scale.
    EXPECT_EQ(DecomposeProfibusWord(0x08).ValueRange, 2);
}

TEST(ProfibusWord, ListWithoutSelectionKeepsItsFieldAndTheOthers)
{
    const int32_t previous = 0x1A5 | (1 << 12);  // bank 10, protocol 1, user data 1, bit 0, bit 2
    TProfibusOptions o = DecomposeProfibusWord(previous);
    o.BankShifting = -1;
    o.Protocol = -1;
    o.UserData = -1;
    EXPECT_EQ(ComposeProfibusWord(o, previous), previous);
    o.Protocol = 0;
    // A real selection replaces just its own field: 0x11A5 becomes 0x10A5, with bank 10 and user
    // data 1 still taken from the previous word.
    EXPECT_EQ(ComposeProfibusWord(o, previous), previous & ~0xF00);
}

TEST(DeviceNetWords, ProtocolThreeFormatOneAutoDetect)
{
    TDeviceNetOptions o;
    o.Format = 1;
    o.Protocol = 3;
    o.BaudIndex = 0;
    // Both outputs start at -1, so leftover bits would show if the call merged instead of
    // assigning.
    int32_t word = -1, baud = -1;
    ComposeDeviceNetWords(o, &word, &baud);
    // 6554 is 0x199A; its bit 0 is clear, which reads back as auto-detect.
    EXPECT_EQ(word, 6554);
    EXPECT_EQ(baud, 0);
    const TDeviceNetOptions back = DecomposeDeviceNetWords(word, baud);
    EXPECT_EQ(back.Protocol, 3);
    EXPECT_EQ(back.Format, 1);
    EXPECT_EQ(back.BaudIndex, 0);
}

TEST(DeviceNetWords, FixedBaudRate)
{
    TDeviceNetOptions o;
    o.BaudIndex = 3;
    int32_t word = 0, baud = 0;
    ComposeDeviceNetWords(o, &word, &baud);
    EXPECT_EQ(word & 1, 1);
    // The stored rate is the list index less one, since index 0 is auto-detect: 3 becomes 2.
    EXPECT_EQ(baud, 2);
    EXPECT_EQ(DecomposeDeviceNetWords(word, baud).BaudIndex, 3);
    // Bit 0 clear shows auto-detect whatever +204 holds.
    EXPECT_EQ(DecomposeDeviceNetWords(0, 2).BaudIndex, 0);
}

TEST(DeviceNetWords, GroupsWithoutSelectionAddNothing)
{
    TDeviceNetOptions o;
    o.Format = -1;
    o.Protocol = -1;
    o.BaudIndex = -1;
    int32_t word = -1, baud = -1;
    ComposeDeviceNetWords(o, &word, &baud);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(baud, 0);
}

TEST(PrepositionIntensity, CodesAndIndexes)
{
    // The position is the list index and the value the code, so index 2 gives 0 and index 3 gives
    // 9.
    const int32_t codes[] = {1, 2, 0, 9};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(PrepositionIndexToCode(i), codes[i]);
        EXPECT_EQ(PrepositionCodeToIndex(codes[i]), i);
    }
    // Any other value passes unchanged both ways.
    EXPECT_EQ(PrepositionCodeToIndex(5), 5);
    EXPECT_EQ(PrepositionIndexToCode(-1), -1);
    EXPECT_EQ(PrepositionCodeToIndex(-1), -1);
}

}  // namespace
