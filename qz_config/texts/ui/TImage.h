#pragma once
// TImage: a picture of fixed size that code draws on (its canvas) and that shows what was
// drawn until the next drawing; nothing is drawn by the control itself.
#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    // The drawing surface, as large as the control; transparent until something is drawn.
    QImage& Canvas();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage canvas_;
};
