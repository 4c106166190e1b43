#include "print/FunctionTableText.h"

#include "texts/Texts.h"

// One blank between the columns, two between the alarm level and output function 1; the least
// widths are those of the grid's fields.
const std::array<TTableColumn, FUNCTION_ROW_CELLS> FunctionTableColumns = {{
    {true, 8, 0},  {true, 12, 1}, {true, 8, 1}, {true, 17, 1}, {false, 4, 1}, {false, 4, 1}, {false, 7, 1},
    {false, 7, 1}, {false, 5, 1}, {true, 3, 1}, {false, 7, 1}, {false, 7, 1}, {true, 6, 2},  {true, 6, 1},
    {true, 6, 1},  {true, 6, 1},  {true, 8, 1}, {true, 8, 1},  {true, 8, 1},  {true, 8, 1},
}};

std::array<QString, FUNCTION_ROW_CELLS> FunctionTableHeadings()
{
    static constexpr int16_t kIds[FUNCTION_ROW_CELLS] = {155, 51,  52,  53,  156, 172, 157, 158, 159, 216,
                                                         60,  436, 161, 162, 163, 164, 217, 218, 219, 220};
    std::array<QString, FUNCTION_ROW_CELLS> headings;
    // Each text is copied as it is looked up: the next lookup overwrites the shared buffer.
    for (size_t i = 0; i < headings.size(); ++i) headings[i] = QString::fromUtf16(GetDiskText(kIds[i], false));
    return headings;
}

QString FunctionTableCell(const FunctionRow& row, int column)
{
    QString cell = QString::fromStdU16String(row[size_t(column)]).trimmed();
    if (column == 8 && cell.endsWith(QStringLiteral(" !!"))) cell = cell.chopped(3).trimmed();
    return cell;
}
