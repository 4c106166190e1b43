// Status bar panels kept in proportion when the bar grows.
#include <gtest/gtest.h>

#include <vector>

#include "texts/StatusPanels.h"

namespace {

// Keeps the bar's widths in plain memory and counts repaints, so the test can run the resizing
// without a window. The widths are saved once at 800, then the bar takes several sizes and each
// result is compared whole.
class FakeBar : public TStatusPanels {
public:
    int32_t width = 800;
    std::vector<int32_t> panels{200, 40, 40, 150, 60, 60, 16, 16, 16};
    int repaints = 0;
    int32_t BarWidth() const override { return width; }
    int32_t PanelWidth(int panel) const override { return panels[size_t(panel)]; }
    void SetPanelWidth(int panel, int32_t w) override { panels[size_t(panel)] = w; }
    void RepaintNow() override { ++repaints; }
};

TEST(StatusPanels, GrowthIsSharedAndPanelsNeverShrinkBelowTheSavedWidths)
{
    FakeBar bar;
    StatusPanelWidths saved{};
    int32_t savedWidth = 0;
    SaveStatusPanelWidths(bar, saved, savedWidth);
    EXPECT_EQ(savedWidth, 800);
    EXPECT_EQ(saved[7], 16);

    // Growth of 100 is split 30, 8, 8, 30, 12, 12, and the last three panels stay fixed. Shares
    // are cut to whole units: growth of 10 adds 3, 0, 0, 3, 1, 1.
    struct Case {
        int32_t barWidth;
        std::vector<int32_t> expected;
    } cases[] = {
        {900, {230, 48, 48, 180, 72, 72, 16, 16, 16}}, {810, {203, 40, 40, 153, 61, 61, 16, 16, 16}},
        {800, {200, 40, 40, 150, 60, 60, 16, 16, 16}}, {500, {200, 40, 40, 150, 60, 60, 16, 16, 16}},
        {900, {230, 48, 48, 180, 72, 72, 16, 16, 16}},  // again from the saved widths: nothing accumulates
    };
    for (const auto& c : cases) {
        bar.width = c.barWidth;
        bar.panels[8] = 16;
        ResizeStatusPanels(bar, saved, savedWidth);
        EXPECT_EQ(bar.panels, c.expected) << c.barWidth;
    }
    // One repaint per call, including the 500 row, which changes no width.
    EXPECT_EQ(bar.repaints, 5);
}

}  // namespace
