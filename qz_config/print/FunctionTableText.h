#pragma once
// The lines of the printed function table as text: the heading line over the columns and one
// row line per function of the function list. Widths and cuts count characters of the text
// (UTF-16 units, a surrogate pair never split), never bytes.
#include <QString>

#include "config/FunctionRows.h"

// Ends `text` after its first `count` characters (a shorter text stays as it is) and returns it.
QString& CutHeading(int count, QString& text);

// The heading line: the column headings (language texts, "&" kept, some cut) with the blanks
// that follow each.
QString FunctionTableHeading();

// The row line of one function: its 20 cells, each in its column's format. A cell longer than
// its column's width is printed whole unless its column cuts it.
QString FunctionTableRowLine(const FunctionRow& row);

// One cell in a printf-like string conversion: aligned left or right, filled with blanks up to
// `width`, at most `maxChars` characters of the cell kept (-1: all).
QString FormatCell(const QString& cell, bool alignLeft, int width, int maxChars = -1);
