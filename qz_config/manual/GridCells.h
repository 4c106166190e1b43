#pragma once
// String grids with one fixed row and one fixed column, addressed as the forms address them:
// column 0 is the row captions (the table's vertical header), row 0 the column captions (its
// horizontal header), and cell (c, r) with c, r >= 1 is the table's item (r - 1, c - 1).
#include <QString>

class QTableWidget;

void SetGridCell(QTableWidget* grid, int column, int row, const QString& text);
QString GridCell(const QTableWidget* grid, int column, int row);
// Rows counted with the fixed row.
int GridRowCount(const QTableWidget* grid);
void SetGridRowCount(QTableWidget* grid, int rows);
