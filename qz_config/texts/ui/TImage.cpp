#include "texts/ui/TImage.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Canvas());
}

QImage& TImage::Canvas()
{
    // The canvas follows the control's size (also before it is first shown) and keeps what
    // lies within both.
    if (canvas_.size() == size()) return canvas_;
    QImage grown(size(), QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!canvas_.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, canvas_);
    }
    canvas_ = grown;
    return canvas_;
}
