// Intensity index <-> device code, on both scales.
#include <gtest/gtest.h>

#include "transfer/IntensityCodes.h"

// Checks the intensity conversion in both directions, with the second argument choosing the
// four-step scale when true. Eight steps map index 1..6 to code index + 1 and wrap index 7 to code
// 1; four steps use codes 3, 5 and 1 for indices 1 to 3. An index off the scale gives code 0.
TEST(Intensity, IndexToCode)
{
    struct Case {
        int32_t index;
        uint8_t eight;
        uint8_t four;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 2, 3}, {2, 3, 5}, {3, 4, 1},  {4, 5, 0},         {5, 6, 0},
        {6, 7, 0}, {7, 1, 0}, {8, 0, 0}, {-1, 0, 0}, {INT32_MIN, 0, 0}, {INT32_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntensityCodeFor(c.index, false), c.eight) << c.index;
        EXPECT_EQ(IntensityCodeFor(c.index, true), c.four) << c.index;
    }
}

TEST(Intensity, CodeToIndexEveryCode)
{
    for (int code = 0; code <= 255; ++code) {
        // Codes above 8 are not clamped on the eight-step scale: 255 gives index 254, which has no
        // code of its own.
        const int32_t eight = code == 0 ? 0 : code == 1 ? 7 : code - 1;
        int32_t four = 0;
        if (code == 1) four = 3;
        if (code == 2 || code == 3) four = 1;
        // Two codes share each of the indices 1 and 2, so going back yields only the odd one.
        if (code == 4 || code == 5) four = 2;
        EXPECT_EQ(IntensityIndexFor(static_cast<uint8_t>(code), false), eight) << code;
        EXPECT_EQ(IntensityIndexFor(static_cast<uint8_t>(code), true), four) << code;
    }
}

TEST(Intensity, RoundTripsOnTheScaleOnly)
{
    for (int32_t i = -2; i <= 9; ++i) {
        const int32_t back8 = IntensityIndexFor(IntensityCodeFor(i, false), false);
        const int32_t back4 = IntensityIndexFor(IntensityCodeFor(i, true), true);
        EXPECT_EQ(back8, (i >= 0 && i <= 7) ? i : 0) << i;
        EXPECT_EQ(back4, (i >= 0 && i <= 3) ? i : 0) << i;
    }
    // Codes that change on the way back.
    EXPECT_EQ(IntensityCodeFor(IntensityIndexFor(8, false), false), 1);
    EXPECT_EQ(IntensityCodeFor(IntensityIndexFor(9, false), false), 0);
    EXPECT_EQ(IntensityCodeFor(IntensityIndexFor(2, true), true), 3);
    EXPECT_EQ(IntensityCodeFor(IntensityIndexFor(4, true), true), 5);
    EXPECT_EQ(IntensityCodeFor(IntensityIndexFor(6, true), true), 0);
}
