// The main loop's link through long randomized runs of user presses, device faults, gaps, late
// answers and other devices on the bus, with its rules checked after every tick (see
// link/fuzz/LinkSequence.h). Fixed seeds: a run that breaks a rule breaks it every time, and its
// message names the events that led there.
#include <gtest/gtest.h>

#include "link/fuzz/LinkSequence.h"

TEST(MainLoopSequence, EveryRuleHoldsThroughRandomizedRuns)
{
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        linkseq::SeededChoices choices(seed);
        const std::string broken = linkseq::RunLinkSequence(choices, 400);
        ASSERT_EQ(broken, "") << "seed " << seed;
    }
}
