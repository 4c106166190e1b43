#pragma once
// Document 2 of the print-out: the function table, landscape at 8 points, one line per
// function of the function list under a title and a heading line, as many pages as it needs.
#include <QFont>

#include "print/ConfigurationReport.h"

// Sets up, draws and ends document 2 in `font` at 8 points, or smaller where its widest line
// would not fit the page's width at 8 points.
void PrintFunctionTable(TPrintTarget& target, QFont font);
