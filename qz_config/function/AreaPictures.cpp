#include "function/AreaPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>

namespace {

// The angle (degrees, clockwise from the 0 degree line) of the line from the pivot to a point.
double AngleTo(const QPointF& pivot, const QPointF& p)
{
    return std::atan2(p.y() - pivot.y(), p.x() - pivot.x()) * 180.0 / M_PI;
}

void Sector(QPainter& painter, const QPointF& pivot, double radius, double fromDeg, double toDeg, const QColor& colour)
{
    QPainterPath path(pivot);
    const QRectF box(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius);
    // Qt counts angles anticlockwise; the picture counts them clockwise.
    path.arcTo(box, -fromDeg, -(toDeg - fromDeg));
    path.closeSubpath();
    painter.fillPath(path, colour);
}

}  // namespace

QPixmap DrawAreaPicture(bool centreLine, const std::array<int, 5>& x, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPointF pivot(x[2], 40);
    const double radius = height * 0.62;
    const double bottom = height - 2;
    // The boundary angles: the lines from the pivot to the points above the edits.
    double angle[5];
    for (int k = 0; k < 5; ++k) angle[k] = AngleTo(pivot, QPointF(x[k], bottom));
    const double outerLeft = angle[0] + 14, outerRight = angle[4] - 14;

    // The fan: red outside, yellow, green in the middle (angles grow clockwise, so the left
    // side has the larger angles).
    Sector(painter, pivot, radius, angle[0], outerLeft, QColor(230, 40, 40));
    Sector(painter, pivot, radius, angle[1], angle[0], QColor(250, 220, 40));
    Sector(painter, pivot, radius, angle[3], angle[1], QColor(60, 180, 75));
    Sector(painter, pivot, radius, angle[4], angle[3], QColor(250, 220, 40));
    Sector(painter, pivot, radius, outerRight, angle[4], QColor(230, 40, 40));

    // The limits, from the pivot down to their edits: warning yellow, error red.
    const QColor lineColour[5] = {QColor(200, 0, 0), QColor(220, 180, 0), Qt::black, QColor(220, 180, 0),
                                  QColor(200, 0, 0)};
    for (int k : {0, 1, 3, 4}) {
        painter.setPen(QPen(lineColour[k], 2));
        painter.drawLine(pivot, QPointF(x[k], bottom));
    }
    if (centreLine) {
        QPen pen(Qt::black, 1.5, Qt::DashDotLine);
        painter.setPen(pen);
        painter.drawLine(pivot, QPointF(x[2], bottom));
    }

    // The tool in its grey holder, coming in from the left into the fan.
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(QColor(160, 160, 160));
    painter.drawRect(QRectF(4, height * 0.55, 60, 34));
    painter.setBrush(QColor(90, 90, 90));
    painter.drawRect(QRectF(64, height * 0.55 + 12, x[2] - 90, 10));

    // The pivot, the 0 degree line to the right and the arrow counting clockwise.
    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawEllipse(pivot, 5, 5);
    painter.drawLine(pivot, pivot + QPointF(150, 0));
    painter.drawText(QPointF(pivot.x() + 154, pivot.y() + 5), QStringLiteral("0\u00B0"));
    const QRectF arc(pivot.x() - 90, pivot.y() - 90, 180, 180);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(arc, 0, -45 * 16);
    const QPointF tip(pivot.x() + 90 * std::cos(M_PI / 4), pivot.y() + 90 * std::sin(M_PI / 4));
    painter.setBrush(Qt::black);
    QPolygonF head;
    head << tip << tip + QPointF(4, -10) << tip + QPointF(-8, -4);
    painter.drawPolygon(head);
    return pixmap;
}
