// Expansion of USB product-name patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UsbNamePattern.h"

namespace {

// All candidates of a pattern, the last one marked with "!".
std::vector<std::string> Expand(const std::string& pattern)
{
    std::vector<std::string> out;
    char name[256];
    int end = 0;
    // Only the first call passes reset as 1 and so takes up the pattern; the later calls go on
    // from the state the first one left.
    int reset = 1;
    // The bound ends the loop if the end flag never comes; the lists expected below hold at most
    // four names.
    for (int i = 0; i < 1000; ++i) {
        int ok = fwl::NextUsbDeviceName(reset, pattern.c_str(), name, &end);
        reset = 0;
        if (!ok) return {"<refused>"};
        out.push_back(std::string(name) + (end ? "!" : ""));
        if (end) break;
    }
    return out;
}

using V = std::vector<std::string>;

TEST(NamePattern, ExpandsGroupsFirstGroupFastest)
{
    EXPECT_EQ(Expand("QZ Talvo9"), (V{"QZ Talvo9!"}));
    EXPECT_EQ(Expand("[a,b]"), (V{"a", "b!"}));
    EXPECT_EQ(Expand("[ab]"), (V{"a", "b!"}));
    EXPECT_EQ(Expand("[1,,2]"), (V{"1", "2!"}));
    // The first group turns fastest: 1 and 2 both go by with "a" before the second group moves on
    // to "b".
    EXPECT_EQ(Expand("[1,2][a,b]"), (V{"1a", "2a", "1b", "2b!"}));
    EXPECT_EQ(Expand("AB[1,2]C[x,y]"), (V{"AB1Cx", "AB2Cx", "AB1Cy", "AB2Cy!"}));
    EXPECT_EQ(Expand("X[7]Y[a,b]"), (V{"X7Ya", "X7Yb!"}));
    EXPECT_EQ(Expand("AB[]CD"), (V{"AB!"}));  // an empty group ends the name at its place
    // The name is cut after Q, so [x,y] multiplies nothing: two candidates, not four.
    EXPECT_EQ(Expand("[a,b]Q[]R[x,y]"), (V{"aQ", "bQ!"}));
}

TEST(NamePattern, StartsOverAfterTheLastCandidate)
{
    char name[256];
    int end = 0;
    fwl::NextUsbDeviceName(1, "[a,b]", name, &end);
    // With reset 0 the pattern may be null, because the one given at the reset is still in use.
    fwl::NextUsbDeviceName(0, nullptr, name, &end);
    EXPECT_EQ(end, 1);
    // A call after the last candidate wraps round to "a" and clears the end flag again.
    fwl::NextUsbDeviceName(0, nullptr, name, &end);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(end, 0);
}

TEST(NamePattern, RefusesPatternsBeyondItsLimits)
{
    const std::string refused[] = {
        "QZ[1,2",                             // unclosed group
        "[a][b][c][d][e][f][g][h][i][j][k]",  // eleven groups
        "[0123456789A]",                      // eleven alternatives
        std::string(256, 'x'),                // too long
        "QZ\xC4",                             // not ASCII
    };
    for (const std::string& p : refused) EXPECT_EQ(Expand(p), (V{"<refused>"})) << p;
    EXPECT_EQ(Expand("[a][b][c][d][e][f][g][h][i][j]").size(), 1u);  // ten groups are fine
    EXPECT_EQ(Expand(std::string(255, 'x')).size(), 1u);
}

}  // namespace
