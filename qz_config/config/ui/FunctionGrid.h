#pragma once
// The function grids: a QTableWidget of 20 columns shows FunctionRows, grid row k + 1
// of the list being table row k (the horizontal header is the grid's heading row).
#include <QStringList>

#include <cstdint>

class QComboBox;
class QTableWidget;

// Column widths in pixels, in column order.
extern const int FunctionGridColumnWidths[20];

// Sets the 20 columns with their widths and the grid's behaviour (whole rows selected,
// scrolling by rows). Called once when a dialog creates its grid.
void SetupFunctionGrid(QTableWidget* grid);
// The heading texts, and one empty body row.
void SetFunctionGridHeader(QTableWidget* grid);
// Copies FunctionRows into the grid; an empty list leaves one empty row.
void FillFunctionGrid(QTableWidget* grid);
// Copies the row of one function (refreshed with RefreshFunctionRow) into its grid row;
// nothing for a function without a row or a grid that does not have that row.
void RefreshGridRow(QTableWidget* grid, uint16_t functionNumber);
// Selects row `row` of FunctionRows (columns 1 to 19) and scrolls so that it is visible,
// as the last visible row when the list has to scroll; -1 selects nothing and scrolls to the top.
void SelectGridRow(QTableWidget* grid, int row);
// The fifteen output-function texts in code order, replacing what the list held.
void FillOutputFunctionItems(QStringList& items);
void FillOutputFunctionItems(QComboBox* box);
