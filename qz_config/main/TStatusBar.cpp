/*
 * Paints nine panels side by side, each in a sunken border. PanelRect derives every position from
 * the stored widths, so a new width shifts the panels to its right and SetPanelWidth repaints the
 * whole bar, while SetPanelText repaints one panel. The content of owner-drawn panels and the hint
 * under the mouse come from callbacks that may be unset.
 */
#include "main/TStatusBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("StatusBar1");
    struct Design {
        int width;
        const char* text;
        Qt::Alignment alignment;
        TPanelStyle style;
    };
    static const Design design[kPanelCount] = {
        {232, "", Qt::AlignLeft, TPanelStyle::Text},       {25, "OK", Qt::AlignLeft, TPanelStyle::OwnerDraw},
        {25, "KO", Qt::AlignLeft, TPanelStyle::OwnerDraw}, {100, "-----", Qt::AlignHCenter, TPanelStyle::Text},
        {78, "-----", Qt::AlignRight, TPanelStyle::Text},  {78, "-----", Qt::AlignRight, TPanelStyle::Text},
        {30, "QZ", Qt::AlignLeft, TPanelStyle::OwnerDraw}, {30, "PC", Qt::AlignLeft, TPanelStyle::OwnerDraw},
        {25, "", Qt::AlignLeft, TPanelStyle::OwnerDraw},
    };
    for (int i = 0; i < kPanelCount; ++i) {
        panels_[size_t(i)] =
            TStatusPanel{i, design[i].width, QString::fromLatin1(design[i].text), design[i].alignment, design[i].style};
    }
    setFixedHeight(20);
    setMouseTracking(true);
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    if (index < 0 || index >= kPanelCount) return;
    if (panels_[size_t(index)].Text == text) return;
    panels_[size_t(index)].Text = text;
    update(PanelRect(index));
}

QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i) x += panels_[size_t(i)].Width;
    // The last panel takes what the others leave: in a bar 640 wide it starts at 598 and gets
    // max(25, 42) = 42. In a bar narrower than 623 it keeps its 25 and runs past the edge.
    const int w =
        index == kPanelCount - 1 ? std::max(panels_[size_t(index)].Width, width() - x) : panels_[size_t(index)].Width;
    return QRect(x, 0, w, height());
}

int32_t TStatusBar::PanelWidth(int panel) const
{
    return panel >= 0 && panel < kPanelCount ? panels_[size_t(panel)].Width : 0;
}

void TStatusBar::SetPanelWidth(int panel, int32_t width)
{
    if (panel < 0 || panel >= kPanelCount) return;
    panels_[size_t(panel)].Width = std::max(0, int(width));
    update();
}

QSize TStatusBar::sizeHint() const
{
    int w = 0;
    for (const auto& p : panels_) w += p.Width;
    return QSize(w, height());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < kPanelCount; ++i) {
        const QRect r = PanelRect(i);
        if (r.width() <= 0) continue;
        // QRect::right() is the last pixel inside, and the light line below is drawn one pixel
        // before it. For panel 1 (232 to 256) that line is at 255, so the drawing area ends at
        // 254.
        const QRect inner = r.adjusted(1, 1, -2, -1);
        // A handler may change pen, font or clipping; save and restore keep that away from the
        // border and the next panel.
        painter.save();
        painter.setClipRect(r);
        if (panels_[size_t(i)].Style == TPanelStyle::OwnerDraw) {
            if (OnDrawPanel) OnDrawPanel(this, panels_[size_t(i)], painter, inner);
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(inner.adjusted(2, 0, -2, 0), int(panels_[size_t(i)].Alignment | Qt::AlignVCenter),
                             panels_[size_t(i)].Text);
        }
        painter.restore();
        // the sunken border of each panel
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(r.topLeft(), QPoint(r.right() - 1, r.top()));
        painter.drawLine(r.topLeft(), QPoint(r.left(), r.bottom()));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(QPoint(r.right() - 1, r.top()), QPoint(r.right() - 1, r.bottom()));
        painter.drawLine(QPoint(r.left(), r.bottom()), QPoint(r.right() - 1, r.bottom()));
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResize) OnResize(this);
}

bool TStatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && OnShowHint) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString hint;
        QRect area;
        if (OnShowHint(this, help->pos(), hint, area)) {
            // True with an empty hint means "no hint here": the event still counts as handled, so
            // the bar's own tool tip does not appear.
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, this, area);
            return true;
        }
    }
    return QWidget::event(event);
}

void ScaleStatusBar(TStatusBar* bar, uint16_t formWidth)
{
    // For a form 800 wide the factor is 1.25: 232 becomes 290, 25 becomes 31 (fractions are cut)
    // and the height 20 becomes 26. A second call scales these results again, not the design
    // widths.
    const double factor = double(formWidth) / 640.0;
    for (int i = 0; i <= 6; ++i) bar->SetPanelWidth(i, int32_t(bar->PanelWidth(i) * factor));
    bar->setFixedHeight(int(bar->height() * factor) + 1);
}
