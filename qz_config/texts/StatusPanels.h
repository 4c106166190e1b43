#pragma once
// Keeping the panels of a resizable status bar in proportion.
//
// A form with such a bar saves the widths of panels 0 to 7 and the bar's width once, when it
// is created, and on every resize of the bar sets panels 0 to 5 from the saved widths plus
// their share of the growth (30, 8, 8, 30, 12, 12 percent); panels 6 to 8 keep their width.
#include <array>
#include <cstdint>

// The status bar as these helpers see it; the forms implement it over their own bar.
class TStatusPanels {
public:
    virtual ~TStatusPanels() = default;
    virtual int32_t BarWidth() const = 0;
    virtual int32_t PanelWidth(int panel) const = 0;
    virtual void SetPanelWidth(int panel, int32_t width) = 0;
    virtual void RepaintNow() = 0;
};

using StatusPanelWidths = std::array<int32_t, 8>;

void SaveStatusPanelWidths(const TStatusPanels& bar, StatusPanelWidths& widths, int32_t& barWidth);
void ResizeStatusPanels(TStatusPanels& bar, const StatusPanelWidths& widths, int32_t savedBarWidth);
