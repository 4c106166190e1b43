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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};
