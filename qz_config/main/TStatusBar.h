#pragma once
// A status bar of nine panels in a row, shared by the main window and the editors.
//
// Each panel has a width, a text, an alignment and a style: text panels draw their text,
// owner-drawn panels are drawn by the bar's OnDrawPanel handler. The hint of the bar comes
// from OnShowHint (per panel, by the mouse position) or, without one, from its tool tip.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

#include "texts/StatusPanels.h"

class QPainter;

enum class TPanelStyle { Text, OwnerDraw };

struct TStatusPanel {
    int Index = 0;
    int Width = 50;
    QString Text;
    Qt::Alignment Alignment = Qt::AlignLeft;
    TPanelStyle Style = TPanelStyle::Text;
};

class TStatusBar : public QWidget, public TStatusPanels {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 9;

    // The nine panels with their design widths, styles and texts.
    explicit TStatusBar(QWidget* parent = nullptr);

    TStatusPanel& Panel(int index) { return panels_[size_t(index)]; }
    const TStatusPanel& Panel(int index) const { return panels_[size_t(index)]; }
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const { return panels_[size_t(index)].Text; }
    // The rectangle of a panel in the bar (the last panel reaches the bar's right end).
    QRect PanelRect(int index) const;

    // Marks the bar for repainting (owner-drawn panels are drawn afresh).
    void Invalidate() { update(); }

    // Draws one owner-drawn panel.
    std::function<void(TStatusBar* bar, const TStatusPanel& panel, QPainter& painter, const QRect& rect)> OnDrawPanel;
    // The hint for a mouse position; false leaves the bar's own tool tip. `cursorRect` is the
    // area in which the hint stays up.
    std::function<bool(TStatusBar* bar, const QPoint& pos, QString& hint, QRect& cursorRect)> OnShowHint;
    // Called after the bar was resized.
    std::function<void(TStatusBar* bar)> OnResize;

    // TStatusPanels
    int32_t BarWidth() const override { return width(); }
    int32_t PanelWidth(int panel) const override;
    void SetPanelWidth(int panel, int32_t width) override;
    void RepaintNow() override { repaint(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::array<TStatusPanel, kPanelCount> panels_;
};

// Scales panels 0 to 6 and the bar's height by formWidth / 640 (panels 7 and 8 keep their
// widths); the height becomes the scaled height plus one.
void ScaleStatusBar(TStatusBar* bar, uint16_t formWidth);
