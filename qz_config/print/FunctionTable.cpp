#include "print/FunctionTable.h"

#include <algorithm>
#include <cmath>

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

// The least width that shows `heading` on at most two lines, broken at a blank.
int TwoLineWidth(TPrintTarget& t, const QString& heading)
{
    int best = t.TextWidth(heading);
    for (qsizetype at = heading.indexOf(u' '); at >= 0; at = heading.indexOf(u' ', at + 1)) {
        const QString first = heading.left(at).trimmed();
        const QString second = heading.mid(at + 1).trimmed();
        if (first.isEmpty() || second.isEmpty()) continue;
        best = std::min(best, std::max(t.TextWidth(first), t.TextWidth(second)));
    }
    return best;
}

}  // namespace

TTableLayout LayOutFunctionTable(TPrintTarget& t, int w, int left,
                                 const std::array<QString, FUNCTION_ROW_CELLS>& headings,
                                 const std::vector<std::array<QString, FUNCTION_ROW_CELLS>>& cells)
{
    TTableLayout layout;
    int x = left;
    for (size_t i = 0; i < FUNCTION_ROW_CELLS; ++i) {
        const TTableColumn& column = FunctionTableColumns[i];
        int width = std::max(column.leastChars * w, TwoLineWidth(t, headings[i]));
        for (const auto& row : cells) width = std::max(width, t.TextWidth(row[i]));
        x += column.blanksBefore * w;
        layout.x[i] = x;
        layout.width[i] = width;
        layout.heading[i] = WrapToWidth(t, headings[i], width);
        layout.headingRows = std::max(layout.headingRows, int(layout.heading[i].size()));
        x += width;
    }
    layout.right = x;
    return layout;
}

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
    const std::array<QString, FUNCTION_ROW_CELLS> headings = FunctionTableHeadings();
    std::vector<std::array<QString, FUNCTION_ROW_CELLS>> rows;
    rows.reserve(FunctionRows.size());
    for (const auto& row : FunctionRows) {
        std::array<QString, FUNCTION_ROW_CELLS> cells;
        for (int i = 0; i < FUNCTION_ROW_CELLS; ++i) cells[size_t(i)] = FunctionTableCell(*row, i);
        rows.push_back(std::move(cells));
    }

    // Cells wider than their columns push the table beyond the paper's edge, where its end
    // would be lost: the font then shrinks until the table fits.
    TTableLayout layout = LayOutFunctionTable(t, u.w, 4 * u.w, headings, rows);
    for (double size = font.pointSizeF(); size > kSmallestPointSize && layout.right > pageWidth;) {
        size =
            std::max(kSmallestPointSize, std::min(size - 0.1, std::floor(size * pageWidth / layout.right * 10) / 10));
        font.setPointSizeF(size);
        Measure(t, font, u);
        layout = LayOutFunctionTable(t, u.w, 4 * u.w, headings, rows);
    }

    t.BeginDoc();
    u.y = 2 * u.h;
    t.TextOut(4 * u.w, u.y, title);
    u.y += u.h;
    // Each heading starts at its column's left edge, a second line under its first.
    for (size_t i = 0; i < FUNCTION_ROW_CELLS; ++i)
        for (int line = 0; line < layout.heading[i].size(); ++line)
            t.TextOut(layout.x[i], u.y + line * u.h, layout.heading[i][line]);
    u.y += layout.headingRows * u.h;
    // Later pages carry the rows alone, from 2h; a page is begun only for a row that follows.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t i = 0; i < FUNCTION_ROW_CELLS; ++i) {
            const QString& cell = rows[r][i];
            if (cell.isEmpty()) continue;
            const int x =
                FunctionTableColumns[i].alignLeft ? layout.x[i] : layout.x[i] + layout.width[i] - t.TextWidth(cell);
            t.TextOut(x, u.y, cell);
        }
        u.y += u.h;
        if (r + 1 < rows.size() && u.y + u.h >= u.pageHeight) {
            t.NewPage();
            u.y = 2 * u.h;
        }
    }
    t.EndDoc();
}
