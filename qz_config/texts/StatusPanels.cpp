/*
 * Computes new widths from the ones saved once, not from the current ones, so repeated resizes add
 * up no rounding loss.
 */
#include "texts/StatusPanels.h"

#include <cstddef>

void SaveStatusPanelWidths(const TStatusPanels& bar, StatusPanelWidths& widths, int32_t& barWidth)
{
    for (int i = 0; i < 8; ++i) widths[std::size_t(i)] = bar.PanelWidth(i);
    barWidth = bar.BarWidth();
}

void ResizeStatusPanels(TStatusPanels& bar, const StatusPanelWidths& widths, int32_t savedBarWidth)
{
    static constexpr int32_t kShare[6] = {30, 8, 8, 30, 12, 12};
    // Shrinking keeps the saved widths. Growth of 105 gives 31, 8, 8, 31, 12, 12; truncation
    // leaves 3 unassigned.
    int64_t growth = int64_t(bar.BarWidth()) - savedBarWidth;
    for (int i = 0; i < 6; ++i) {
        int64_t width = widths[std::size_t(i)];
        if (growth > 0) width += growth * kShare[i] / 100;  // each share truncated on its own
        bar.SetPanelWidth(i, int32_t(width));
    }
    bar.RepaintNow();
}
