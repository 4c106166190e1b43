#pragma once
// TStatusPanels over a QStatusBar whose panels are widgets of fixed width (labels, lamps),
// in panel order. A panel's width is its fixed width; the bar's width is the bar's own.
#include <QStatusBar>
#include <QWidget>
#include <vector>

#include "texts/StatusPanels.h"

class QtStatusPanels final : public TStatusPanels {
public:
    QtStatusPanels(QStatusBar* bar, std::vector<QWidget*> panels) : bar_(bar), panels_(std::move(panels)) {}

    int32_t BarWidth() const override { return bar_->width(); }
    int32_t PanelWidth(int panel) const override
    {
        return panel >= 0 && size_t(panel) < panels_.size() ? panels_[size_t(panel)]->minimumWidth() : 0;
    }
    void SetPanelWidth(int panel, int32_t width) override
    {
        if (panel >= 0 && size_t(panel) < panels_.size()) panels_[size_t(panel)]->setFixedWidth(width);
    }
    void RepaintNow() override { bar_->repaint(); }

private:
    QStatusBar* bar_;
    std::vector<QWidget*> panels_;
};
