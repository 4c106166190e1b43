#pragma once
// The picture of the setup geometry behind a wizard's controls: the scanner's pivot, the tool
// axis, the vertical distance with its right-angle mark, the reference tool length, the reference
// angle and the taught angles. The captions and fields of the wizard stand on it.
#include <QWidget>

class TSetupDrawing : public QWidget {
    Q_OBJECT
public:
    // Method 1 (distance and reference length known), method 2 (three distances), three tools.
    enum class Kind { Method1, Method2, ThreeTools };
    TSetupDrawing(Kind kind, QWidget* parent);
    Kind kind() const { return kind_; }

    // Where the picture begins, in pixels below the widget's top edge: the picture leaves the
    // upper part of its area empty.
    int ContentTop() const;
    // Moves the widget's top edge down by `pixels` (it gets that much lower) and keeps the
    // picture where it stands on the form.
    void CutTop(int pixels);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The scanner's pivot, in the coordinates of the whole area (before any cut).
    QPointF PivotPoint() const;
    // The room the picture keeps above the pivot's centre (for the pivot's circle).
    static constexpr int kPivotRoom = 16;

    Kind kind_;
    int cut_ = 0;  // pixels cut from the top of the area
};
