#include "print/FunctionTableText.h"

#include "texts/Texts.h"

namespace {

// The character count kept of `text` when at most `count` are wanted: one fewer where the cut
// would leave the first half of a surrogate pair behind.
int CutLength(const QString& text, int count)
{
    if (count < 0 || count >= text.size()) return int(text.size());
    if (count > 0 && text.at(count - 1).isHighSurrogate()) return count - 1;
    return count;
}

QString Heading(const char16_t* text) { return QString::fromUtf16(text); }

// A column of the row line: alignment, minimum width, most characters kept (-1 all).
struct TColumn {
    bool left;
    int width;
    int maxChars;
};

// The row format, cells 0 to 19 in order: number, name, mode, return, next, next on KO, object
// angle, teach angle, tolerance, intensity, counter, alarm level, four output functions, four
// area limits.
constexpr TColumn kColumns[FUNCTION_ROW_CELLS] = {
    {true, 8, -1},  {true, 12, -1}, {true, 8, -1}, {true, 17, -1}, {false, 0, -1}, {false, 0, -1}, {false, 7, -1},
    {false, 7, -1}, {false, 5, 5},  {true, 3, 3},  {false, 7, -1}, {false, 7, -1}, {true, 6, 6},   {true, 6, 6},
    {true, 6, 6},   {true, 6, 6},   {true, 8, 8},  {true, 8, 8},   {true, 8, 8},   {true, 8, 8},
};

}  // namespace

QString& CutHeading(int count, QString& text)
{
    text.truncate(CutLength(text, count));
    return text;
}

QString FormatCell(const QString& cell, bool alignLeft, int width, int maxChars)
{
    const QString kept = cell.left(CutLength(cell, maxChars));
    return alignLeft ? kept.leftJustified(width, u' ') : kept.rightJustified(width, u' ');
}

QString FunctionTableHeading()
{
    struct THeading {
        QString text;
        int cut;    // characters kept (-1 all)
        int after;  // blanks that follow
    };
    // Each text is copied as it is looked up: the next lookup overwrites the shared buffer.
    const THeading headings[FUNCTION_ROW_CELLS] = {
        {Heading(GetDiskText(155, false)), -1, 2}, {Heading(GetDiskText(51, false)), -1, 1},
        {Heading(GetDiskText(52, false)), -1, 1},  {Heading(GetDiskText(53, false)), -1, 10},
        {Heading(GetDiskText(156, false)), 4, 1},  {Heading(GetDiskText(172, false)), 4, 1},
        {Heading(GetDiskText(157, false)), 7, 2},  {Heading(GetDiskText(158, false)), 7, 2},
        {Heading(GetDiskText(159, false)), 3, 1},  {Heading(GetDiskText(216, false)), 3, 1},
        {Heading(GetDiskText(60, false)), -1, 1},  {Heading(GetDiskText(436, false)), -1, 1},
        {Heading(GetDiskText(161, false)), 4, 3},  {Heading(GetDiskText(162, false)), 4, 3},
        {Heading(GetDiskText(163, false)), 4, 3},  {Heading(GetDiskText(164, false)), 4, 3},
        {Heading(GetDiskText(217, false)), -1, 1}, {Heading(GetDiskText(218, false)), -1, 1},
        {Heading(GetDiskText(219, false)), -1, 1}, {Heading(GetDiskText(220, false)), -1, 0},
    };
    QString line;
    for (THeading h : headings) {
        if (h.cut >= 0) CutHeading(h.cut, h.text);
        line += h.text + QString(h.after, u' ');
    }
    return line;
}

QString FunctionTableRowLine(const FunctionRow& row)
{
    QString line;
    for (int i = 0; i < FUNCTION_ROW_CELLS; ++i) {
        // One blank between the fields, two between the alarm level and output function 1.
        if (i > 0) line += i == 12 ? QStringLiteral("  ") : QStringLiteral(" ");
        const TColumn& c = kColumns[i];
        line += FormatCell(QString::fromStdU16String(row[size_t(i)]), c.left, c.width, c.maxChars);
    }
    return line;
}
