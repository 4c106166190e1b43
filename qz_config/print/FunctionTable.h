#pragma once
// Document 2 of the print-out: the function table, landscape at 8 points, one line per
// function of the function list under a title and the column headings, as many pages as it
// needs.
#include <QFont>
#include <QStringList>
#include <array>
#include <vector>

#include "config/FunctionRows.h"
#include "print/ConfigurationReport.h"

// Where the table's columns stand, in device units: each column's left edge and width, and
// its heading in lines (a heading wider than its column's cells wraps onto a second line).
struct TTableLayout {
    std::array<int, FUNCTION_ROW_CELLS> x{};
    std::array<int, FUNCTION_ROW_CELLS> width{};
    std::array<QStringList, FUNCTION_ROW_CELLS> heading;
    int headingRows = 1;
    int right = 0;  // the right edge of the last column
};

// Lays the columns out from the table's left edge `left` in the target's current font: a
// column is as wide as its widest cell, at least its least width, and wide enough for its
// heading on at most two lines.
TTableLayout LayOutFunctionTable(TPrintTarget& target, int w, int left,
                                 const std::array<QString, FUNCTION_ROW_CELLS>& headings,
                                 const std::vector<std::array<QString, FUNCTION_ROW_CELLS>>& cells);

// Sets up, draws and ends document 2 in `font` at 8 points, or smaller where the table would
// not fit the page's width at 8 points.
void PrintFunctionTable(TPrintTarget& target, QFont font);
