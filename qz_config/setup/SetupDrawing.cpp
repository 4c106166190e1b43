#include "setup/SetupDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

const QColor kInput(0x00, 0x00, 0xC0);
const QColor kResult(0x00, 0x80, 0x00);
const QColor kTaught(0xE0, 0xB0, 0x00);

void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    for (QPointF tip : {to, from}) {
        const double a = tip == to ? angle : angle + M_PI;
        const QPointF w1 = tip - QPointF(std::cos(a - 0.4) * 8, std::sin(a - 0.4) * 8);
        const QPointF w2 = tip - QPointF(std::cos(a + 0.4) * 8, std::sin(a + 0.4) * 8);
        p.drawLine(tip, w1);
        p.drawLine(tip, w2);
    }
}

// An arc about the pivot from the direction of `a` to the direction of `b`.
void AngleArc(QPainter& p, QPointF pivot, double radius, QPointF a, QPointF b)
{
    const double da = std::atan2(-(a.y() - pivot.y()), a.x() - pivot.x()) * 180.0 / M_PI;
    const double db = std::atan2(-(b.y() - pivot.y()), b.x() - pivot.x()) * 180.0 / M_PI;
    const QRectF box(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius);
    p.drawArc(box, int(da * 16), int((db - da) * 16));
}

void RightAngle(QPainter& p, QPointF foot)
{
    p.drawPolyline(QPolygonF({foot + QPointF(0, -12), foot + QPointF(12, -12), foot + QPointF(12, 0)}));
}

}  // namespace

TSetupDrawing::TSetupDrawing(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPointF TSetupDrawing::PivotPoint() const
{
    const bool three = kind_ == Kind::ThreeTools;
    const double w = width(), h = height() + cut_;
    return {three ? w * 0.85 : w * 0.48, three ? h * 0.16 : h * 0.10};
}

int TSetupDrawing::ContentTop() const { return std::max(0, int(PivotPoint().y()) - kPivotRoom - cut_); }

void TSetupDrawing::CutTop(int pixels)
{
    if (pixels <= 0) return;
    cut_ += pixels;
    setGeometry(x(), y() + pixels, width(), height() - pixels);
}

void TSetupDrawing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture is laid out on the whole area, its cut top above the widget.
    p.translate(0, -cut_);
    const double w = width(), h = height() + cut_;
    const bool three = kind_ == Kind::ThreeTools;

    // The holder at the left (the spindle face), the tool axis and the pivot above the axis.
    const double face = three ? w * 0.60 : w * 0.12;
    const double axisY = three ? h * 0.62 : h * 0.68;
    const QPointF pivot = PivotPoint();
    const QPointF foot(pivot.x(), axisY);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    p.drawRect(QRectF(face - 40, axisY - 30, 40, 60));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::gray, 1, Qt::DashDotLine));
    p.drawLine(QPointF(face - 40, axisY), QPointF(w - 4, axisY));

    // The wand's reference line at the pivot, and the reference angle from it to the perpendicular.
    const QPointF reference(pivot.x() - 70, pivot.y());
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(pivot, reference);
    const QColor vertical = kind_ == Kind::Method1 ? kInput : kResult;
    p.setPen(QPen(vertical, 2));
    Arrow(p, pivot + QPointF(0, 14), foot);
    p.setPen(QPen(vertical, 1));
    RightAngle(p, foot);
    p.setPen(QPen(kResult, 2));
    AngleArc(p, pivot, 34, reference, foot);

    if (!three) {
        const QPointF tip(w * 0.80, axisY);
        // The tool, clamped in the holder.
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(QColor(0xD8, 0xD8, 0xD8));
        p.drawRect(QRectF(face, axisY - 6, tip.x() - face, 12));
        p.setBrush(Qt::NoBrush);
        if (kind_ == Kind::Method1) {
            p.setPen(QPen(Qt::black, 1, Qt::DashDotLine));
            p.drawLine(pivot, QPointF(face, axisY));
            p.drawLine(pivot, tip);
        } else {
            p.setPen(QPen(kInput, 2));
            p.drawLine(pivot, QPointF(face, axisY));                            // distance 1
            p.drawLine(pivot, tip);                                             // distance 2
            p.drawLine(QPointF(face, axisY + 8), QPointF(tip.x(), axisY + 8));  // distance 3
        }
        p.setPen(QPen(kTaught, 2));
        AngleArc(p, pivot, 48, reference, tip);
        // Below the tool: the reference tool length to the foot, the tool length to the tip.
        const double toolArrowY = axisY + (kind_ == Kind::Method1 ? 62 : 44);
        p.setPen(QPen(vertical, 2));
        Arrow(p, QPointF(face, axisY + 16), QPointF(foot.x(), axisY + 16));
        p.setPen(QPen(kInput, 2));
        Arrow(p, QPointF(face, toolArrowY), QPointF(tip.x(), toolArrowY));
        return;
    }

    // Three tools on one axis: tool 3 the shortest, tool 1 the longest (its arrow the lowest),
    // with rays from the pivot to their tips and their angle arcs.
    p.setPen(QPen(kResult, 2));
    Arrow(p, QPointF(face, axisY + 24), QPointF(foot.x(), axisY + 24));
    const double tips[3] = {w * 0.97, w * 0.88, w * 0.74};  // tools 1, 2, 3
    const double arrowY[3] = {h * 0.92, h * 0.83, h * 0.74};
    for (int i = 0; i < 3; ++i) {
        const QPointF tip(tips[i], axisY);
        p.setPen(QPen(Qt::darkGray, 1));
        p.drawLine(QPointF(face, axisY - 4 + 3 * i), QPointF(tip.x(), axisY - 4 + 3 * i));
        p.setPen(QPen(Qt::black, 1, Qt::DashDotLine));
        p.drawLine(pivot, tip);
        p.setPen(QPen(kTaught, 2));
        AngleArc(p, pivot, 50 + 14 * (2 - i), reference, tip);
        p.setPen(QPen(kInput, 2));
        Arrow(p, QPointF(face, arrowY[i]), QPointF(tip.x(), arrowY[i]));
    }
}
