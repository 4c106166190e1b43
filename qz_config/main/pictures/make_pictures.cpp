// Draws the program's own pictures into PNG files:
//   ProgramIcon.png  the program icon (128 x 128): a scanner head on a blue tile sweeping its
//                    green measuring fan over the tip of a tool;
//   Background.png   the main window's background picture (640 x 400, transparent): the same
//                    scene, large and pale, so that it stays in the background.
//
// Usage: make_pictures <output folder>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

// The scene in a 100 x 100 box: pivot of the scanner at the top, the fan opening downward,
// the tool coming in from the left below it. `alpha` scales every colour's opacity.
void DrawScene(QPainter& p, double alpha, bool outline)
{
    auto colour = [alpha](int r, int g, int b, int a = 255) { return QColor(r, g, b, int(a * alpha)); };
    p.setRenderHint(QPainter::Antialiasing);

    // The measuring fan: green in the middle, yellow and red to the sides.
    const QPointF pivot(50, 22);
    const QRectF fan(pivot.x() - 38, pivot.y() - 38, 76, 76);
    struct Sector {
        double start, span;
        QColor colour;
    };
    const Sector sectors[] = {{-150, 20, colour(214, 64, 52, 200)},
                              {-130, 18, colour(236, 190, 40, 210)},
                              {-112, 44, colour(70, 170, 80, 220)},
                              {-68, 18, colour(236, 190, 40, 210)},
                              {-50, 20, colour(214, 64, 52, 200)}};
    p.setPen(Qt::NoPen);
    for (const Sector& s : sectors) {
        p.setBrush(s.colour);
        p.drawPie(fan, int(s.start * 16), int(s.span * 16));
    }

    // The tool: a shank held in a grey block at the left, its tip inside the green sector.
    p.setBrush(colour(120, 124, 130));
    p.drawRoundedRect(QRectF(4, 64, 22, 22), 2, 2);
    QLinearGradient steel(0, 68, 0, 82);
    steel.setColorAt(0, colour(236, 238, 242));
    steel.setColorAt(1, colour(150, 156, 166));
    p.setBrush(steel);
    QPainterPath tool;
    tool.moveTo(26, 69);
    tool.lineTo(50, 69);
    tool.lineTo(56, 75);
    tool.lineTo(50, 81);
    tool.lineTo(26, 81);
    tool.closeSubpath();
    p.drawPath(tool);

    // The scanner head with its arm pointing at the tip.
    if (outline) p.setPen(QPen(colour(30, 40, 60), 1.2));
    QRadialGradient head(pivot - QPointF(3, 3), 14);
    head.setColorAt(0, colour(250, 250, 252));
    head.setColorAt(1, colour(160, 166, 176));
    p.setBrush(head);
    p.drawEllipse(pivot, 11, 11);
    p.setPen(QPen(colour(40, 48, 64), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, QPointF(53, 68));
    p.setPen(Qt::NoPen);
    p.setBrush(colour(40, 48, 64));
    p.drawEllipse(pivot, 3.5, 3.5);
}

QImage Icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    QLinearGradient tile(0, 0, 0, 100);
    tile.setColorAt(0, QColor(38, 84, 150));
    tile.setColorAt(1, QColor(18, 44, 92));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 16, 16);
    DrawScene(p, 1.0, true);
    p.end();
    return image;
}

QImage Background(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const double scale = std::min(width, height) / 100.0;
    p.translate((width - 100 * scale) / 2, (height - 100 * scale) / 2);
    p.scale(scale, scale);
    DrawScene(p, 0.22, false);
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_pictures: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = Icon(128).save(folder.filePath(QStringLiteral("ProgramIcon.png")));
    ok = Background(640, 400).save(folder.filePath(QStringLiteral("Background.png"))) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
