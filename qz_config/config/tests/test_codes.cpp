/*
 * Checks the conversions between stored codes and list positions in both directions, plus the test
 * for a cluster in function 0. Values that survive a round trip are kept in one table and used
 * both ways, while values that fall back to a default are checked one way only. The fixture clears
 * FamilyFlag40 before each test, so only the test that sets it sees the short mode list.
 */
#include <gtest/gtest.h>

#include "ConfigFixtures.h"
#include "config/FamilyState.h"
#include "config/ModeCodes.h"

namespace {

class CodesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConfigGlobals(); }
};

TEST_F(CodesTest, ModesOfAnOrdinaryDevice)
{
    // The codes jump from 7 to 128 between positions 7 and 8.
    const struct {
        int index, code;
    } pairs[] = {{0, 0}, {1, 1}, {5, 5}, {6, 6}, {7, 7}, {8, 128}, {9, 129}, {10, 130}, {11, 131}};
    for (const auto& p : pairs) {
        EXPECT_EQ(ModeIndexToCode(p.index), p.code) << p.index;
        EXPECT_EQ(ModeCodeToIndex(p.code), p.index) << p.code;
    }
    // Negative positions pass through unchanged, but the way back differs: code -1 has bit 7 set
    // and would give 127 + 8 = 135.
    EXPECT_EQ(ModeIndexToCode(-1), -1);
    EXPECT_EQ(ModeCodeToIndex(384), 8);  // bit 7 of the low byte
}

TEST_F(CodesTest, ModesOfAFamily40Device)
{
    FamilyFlag40 = 1;
    // Two tables are needed because several positions share code 1. Position 8 gives 1, yet code
    // 128 gives position 0.
    const struct {
        int in, out;
    } toCode[] = {{0, 0}, {1, 1}, {2, 6}, {3, 1}, {-1, 1}, {7, 1}, {8, 1}, {11, 1}};
    for (const auto& c : toCode) EXPECT_EQ(ModeIndexToCode(c.in), c.out) << c.in;
    const struct {
        int in, out;
    } toIndex[] = {{0, 0}, {1, 1}, {6, 2}, {4, 1}, {7, 1}, {128, 0}, {129, 0}, {131, 0}};
    for (const auto& c : toIndex) EXPECT_EQ(ModeCodeToIndex(c.in), c.out) << c.in;
}

TEST_F(CodesTest, Inputs)
{
    const struct {
        int input, code, index;
    } both[] = {{1, 1, 0}, {1, 4, 1}, {1, 5, 2}, {3, 3, 0}, {3, 4, 1}, {3, 5, 2}, {3, 6, 3}, {3, 7, 4}, {3, 8, 5}};
    for (const auto& c : both) {
        EXPECT_EQ(InputCodeToIndex(c.input, c.code), c.index) << c.input << "/" << c.code;
        EXPECT_EQ(InputIndexToCode(c.input, c.index), c.code) << c.input << "/" << c.index;
    }
    EXPECT_EQ(InputCodeToIndex(1, 6), 0);  // code of input 3 only
    EXPECT_EQ(InputIndexToCode(1, 3), 1);
    EXPECT_EQ(InputCodeToIndex(3, 1), 0);  // code of input 1 only
    EXPECT_EQ(InputIndexToCode(3, 0), 3);
    EXPECT_EQ(InputIndexToCode(3, 6), 3);
    EXPECT_EQ(InputIndexToCode(3, -1), 3);
    EXPECT_EQ(InputCodeToIndex(2, 7), 0);  // any other input is input 1
    EXPECT_EQ(InputIndexToCode(2, 4), 1);
}

TEST_F(CodesTest, FirstFunctionCluster)
{
    FunctionRecord& r = CurrentImage.Functions[0];
    r.Used = 1;
    r.Flags = 2;
    EXPECT_EQ(IsFirstFunctionCluster(), 1);
    r.Used = 0;
    EXPECT_EQ(IsFirstFunctionCluster(), 0);
    r.Used = 1;
    r.Flags = 0;
    EXPECT_EQ(IsFirstFunctionCluster(), 0);
}

}  // namespace
