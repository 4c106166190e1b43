// Draws the five lamp pictures of TRoundLed into PNG files (15 x 15 pixels,
// 8 bits per pixel with a palette): a dark grey disc, lit discs in red, yellow
// and green, and a light grey ring.
//
// Usage: make_lamps <output folder>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 15;
// Width of the disc in each row, top to bottom; each row is centred.
constexpr int kRowWidth[kSize] = {7, 9, 11, 13, 15, 15, 15, 15, 15, 15, 15, 13, 11, 9, 7};

bool InDisc(int x, int y)
{
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return false;
    const int start = (kSize - kRowWidth[y]) / 2;
    return x >= start && x < start + kRowWidth[y];
}

bool OnEdge(int x, int y)
{
    return InDisc(x, y) && (!InDisc(x - 1, y) || !InDisc(x + 1, y) || !InDisc(x, y - 1) || !InDisc(x, y + 1));
}

// 0 at the light spot (upper left of the centre), 1 at the far rim.
double Shade(int x, int y)
{
    const double spotX = 5.0, spotY = 4.5;
    const double far = std::hypot(14.0 - spotX, 14.0 - spotY) * 0.85;
    return std::min(1.0, std::hypot(x - spotX, y - spotY) / far);
}

QColor Mix(const QColor& light, const QColor& dark, double t)
{
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    QColor c(mix(light.red(), dark.red()), mix(light.green(), dark.green()), mix(light.blue(), dark.blue()));
    // Olive is the transparent colour of the lamp: never draw it.
    if (c == QColor(128, 128, 0)) c.setBlue(1);
    return c;
}

QImage ToIndexed(const QVector<QVector<QColor>>& pixels)
{
    // The palette first: an indexed image takes only indexes of its table.
    QVector<QRgb> table;
    for (const auto& row : pixels)
        for (const QColor& c : row)
            if (!table.contains(c.rgb())) table.append(c.rgb());
    while (table.size() < 256) table.append(qRgb(0, 0, 0));
    QImage image(kSize, kSize, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) image.setPixel(x, y, static_cast<uint>(table.indexOf(pixels[y][x].rgb())));
    return image;
}

QImage Disc(const QColor& light, const QColor& dark, const QColor& ground)
{
    QVector<QVector<QColor>> px(kSize, QVector<QColor>(kSize, ground));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (InDisc(x, y)) px[y][x] = Mix(light, dark, Shade(x, y));
    return ToIndexed(px);
}

QImage Ring(const QColor& light, const QColor& dark, const QColor& ground)
{
    QVector<QVector<QColor>> px(kSize, QVector<QColor>(kSize, ground));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (OnEdge(x, y)) px[y][x] = Mix(light, dark, std::clamp((x + y) / 28.0, 0.0, 1.0));
    return ToIndexed(px);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_lamps <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_lamps: cannot create %s\n", argv[1]);
        return 1;
    }
    const QColor ground(198, 198, 198);
    const struct {
        const char* name;
        QImage image;
    } lamps[] = {
        {"GRAYBIG", Disc(QColor(231, 231, 231), QColor(41, 41, 41), ground)},
        {"REDBIG", Disc(QColor(255, 170, 170), QColor(110, 0, 0), QColor(192, 192, 192))},
        {"YELLOWBIG", Disc(QColor(255, 255, 190), QColor(150, 130, 0), ground)},
        {"GREENBIG", Disc(QColor(180, 255, 180), QColor(0, 90, 0), ground)},
        {"LIGHTGRAYBIG", Ring(QColor(181, 181, 181), QColor(140, 140, 140), ground)},
    };
    for (const auto& lamp : lamps) {
        const QString path = out.filePath(QString::fromLatin1(lamp.name) + QStringLiteral(".png"));
        if (!lamp.image.save(path, "PNG")) {
            std::fprintf(stderr, "make_lamps: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
