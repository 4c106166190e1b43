#include "print/FunctionTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/FunctionRows.h"
#include "print/FunctionTableText.h"
#include "texts/Texts.h"

namespace {

// The smallest size the table shrinks to for its widest line.
constexpr double kSmallestPointSize = 5.0;

// Measures h and w in `font`.
void Measure(TPrintTarget& t, const QFont& font, TPrintUnits& u)
{
    t.SetFont(font);
    u.h = t.TextHeight(QStringLiteral("Something"));
    u.w = t.TextWidth(QStringLiteral("1"));
}

}  // namespace

void PrintFunctionTable(TPrintTarget& t, QFont font)
{
    TPrintUnits u;
    // The page height is that of the landscape page.
    t.SetOrientation(QPageLayout::Landscape);
    u.pageHeight = t.PageHeight();
    const int pageWidth = t.PageWidth();
    font.setPointSizeF(8);
    Measure(t, font, u);

    const QString title = QString::fromStdU16String(DiskText(81, true)) + u':';
    const QString heading = FunctionTableHeading();
    std::vector<QString> rows;
    rows.reserve(FunctionRows.size());
    for (const auto& row : FunctionRows) rows.push_back(FunctionTableRowLine(*row));

    // Cells longer than their columns push a line beyond the paper's edge, where its end would
    // be lost: the font then shrinks until the widest line fits.
    auto needed = [&] {
        int widest = t.TextWidth(heading);
        for (const QString& row : rows) widest = std::max(widest, t.TextWidth(row));
        return 4 * u.w + widest;
    };
    for (double size = font.pointSizeF(); size > kSmallestPointSize;) {
        const int width = needed();
        if (width <= pageWidth) break;
        size = std::max(kSmallestPointSize, std::min(size - 0.1, std::floor(size * pageWidth / width * 10) / 10));
        font.setPointSizeF(size);
        Measure(t, font, u);
    }
    const int x = 4 * u.w;

    t.BeginDoc();
    u.y = 2 * u.h;
    t.TextOut(x, u.y, title);
    u.y += u.h;
    t.TextOut(x, u.y, heading);
    u.y += u.h;
    // Later pages carry the rows alone, from 2h; a page is begun only for a row that follows.
    for (size_t i = 0; i < rows.size(); ++i) {
        t.TextOut(x, u.y, rows[i]);
        u.y += u.h;
        if (i + 1 < rows.size() && u.y + u.h >= u.pageHeight) {
            t.NewPage();
            u.y = 2 * u.h;
        }
    }
    t.EndDoc();
}
