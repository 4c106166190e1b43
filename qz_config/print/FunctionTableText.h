#pragma once
// The texts of the printed function table: the column headings and the cell texts of one
// function's row, whole, with each column's alignment, least width and the blanks before it.
#include <QString>
#include <array>

#include "config/FunctionRows.h"

// A column of the table: its cells aligned left (names, texts) or right (numbers), at least
// `leastChars` character widths wide, `blanksBefore` character widths after the column before.
struct TTableColumn {
    bool alignLeft;
    int leastChars;
    int blanksBefore;
};

// The columns in the order of the line, cells 0 to 19: number, name, mode, return, next, next
// on KO, object angle, teach angle, tolerance, intensity, counter, alarm level, four output
// functions, four area limits.
extern const std::array<TTableColumn, FUNCTION_ROW_CELLS> FunctionTableColumns;

// The column headings: the language texts whole ("&" kept).
std::array<QString, FUNCTION_ROW_CELLS> FunctionTableHeadings();

// The text that cell `column` of `row` prints: the grid's cell without the blanks that pad it
// to the grid's width; the tolerance without the " !!" that marks a large tolerance on screen.
QString FunctionTableCell(const FunctionRow& row, int column);
