/*
 * Copies the global FunctionRows into a table widget, one table row per entry, and keeps column
 * widths, selection and scrolling in step with it. A dialog sets the grid up once, then writes the
 * headings, then fills it; after that single rows can be refreshed through FunctionRowIndex
 * without a full refill. Filling and selecting from code block the grid's own signals, so a
 * dialog's handlers react only to other changes.
 */
#include "config/ui/FunctionGrid.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

#include "config/FunctionRows.h"
#include "texts/Texts.h"

// These act as minimum widths: FitColumns widens a column beyond its entry here but does not go
// below it.
const int FunctionGridColumnWidths[20] = {64, 110, 74, 120, 52, 52, 70, 72, 64, 64,
                                          64, 74,  72, 72,  72, 72, 74, 74, 74, 74};

namespace {

// An existing item is reused and only its text changes; the flags are set once, when the item is
// created. The grid owns an item after setItem.
void SetCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(text);
        return;
    }
    auto* item = new QTableWidgetItem(text);
    // The number column is the grid's fixed column: it never shows as selected.
    item->setFlags(column == 0 ? Qt::ItemIsEnabled : Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    grid->setItem(row, column, item);
}

void CopyRow(QTableWidget* grid, int tableRow, const FunctionRow& row)
{
    // Bounded by both counts, so a grid with fewer columns than a row has cells is filled as far
    // as it goes.
    for (int c = 0; c < FUNCTION_ROW_CELLS && c < grid->columnCount(); ++c)
        SetCell(grid, tableRow, c, QString::fromStdU16String(row[c]));
}

// Body rows that the viewport shows completely.
int FullyVisibleRows(QTableWidget* grid)
{
    // One height stands for all rows. A viewport 205 pixels high with rows of 30 shows 6 complete
    // rows; a very low one still counts as 1.
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    if (rowHeight <= 0) return 1;
    return std::max(1, grid->viewport()->height() / rowHeight);
}

// Widens every column to its heading and to the texts of its cells (never narrower than the
// column's designed width).
void FitColumns(QTableWidget* grid)
{
    for (int c = 0; c < grid->columnCount(); ++c) {
        const int design = c < FUNCTION_ROW_CELLS ? FunctionGridColumnWidths[c] : grid->columnWidth(c);
        // Has to run before columnWidth is read below, which then returns the fitted width. With a
        // design width of 110, contents of 90 and a heading of 126 the column becomes 126.
        grid->resizeColumnToContents(c);
        grid->setColumnWidth(c, std::max({design, grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c)}));
    }
}

}  // namespace

void SetupFunctionGrid(QTableWidget* grid)
{
    // The columns must exist before they can be given widths.
    grid->setColumnCount(FUNCTION_ROW_CELLS);
    for (int c = 0; c < FUNCTION_ROW_CELLS; ++c) grid->setColumnWidth(c, FunctionGridColumnWidths[c]);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Scrolling per item makes the scroll bar's value a row number, which SelectGridRow relies on.
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void SetFunctionGridHeader(QTableWidget* grid)
{
    if (grid->columnCount() < FUNCTION_ROW_CELLS) grid->setColumnCount(FUNCTION_ROW_CELLS);
    grid->setRowCount(1);
    QStringList headings;
    for (int c = 0; c < FUNCTION_ROW_CELLS; ++c)
        headings << QString::fromUtf16(GetDiskText(FunctionGridHeaderIds[c], false));
    grid->setHorizontalHeaderLabels(headings);
    FitColumns(grid);
}

void FillFunctionGrid(QTableWidget* grid)
{
    // Filling moves no selection that a dialog's handler would take for the user's.
    const QSignalBlocker quiet(grid);
    const int n = static_cast<int>(FunctionRows.size());
    // An empty list blanks the one remaining row, so no text of an earlier list stays visible.
    if (n == 0) {
        grid->setRowCount(1);
        for (int c = 0; c < grid->columnCount(); ++c) SetCell(grid, 0, c, QString());
        return;
    }
    grid->setRowCount(n);
    for (int k = 0; k < n; ++k) CopyRow(grid, k, *FunctionRows[k]);
    FitColumns(grid);
}

void RefreshGridRow(QTableWidget* grid, uint16_t functionNumber)
{
    if (functionNumber >= 512) return;
    const int32_t r = FunctionRowIndex[functionNumber];
    // Guards against a function without a row, an index beyond the list, and a grid not yet
    // refilled after the list grew.
    if (r < 0 || static_cast<size_t>(r) >= FunctionRows.size() || r >= grid->rowCount()) return;
    CopyRow(grid, r, *FunctionRows[r]);
}

void SelectGridRow(QTableWidget* grid, int row)
{
    // A selection made by code runs none of the grid's handlers.
    const QSignalBlocker quiet(grid);
    grid->clearSelection();
    const int lastColumn = grid->columnCount() - 1;
    if (row < 0 || row >= grid->rowCount()) {
        grid->verticalScrollBar()->setValue(0);
    } else {
        // Starts at column 1 because the items of column 0 are not selectable.
        grid->setRangeSelected(QTableWidgetSelectionRange(row, 1, row, lastColumn), true);
        // NoUpdate moves the current cell only; the range selected above stays as it is.
        grid->setCurrentItem(grid->item(row, 1), QItemSelectionModel::NoUpdate);
        // With 5 visible rows, row 12 scrolls to 8 and so shows rows 8 to 12; row 3 gives a
        // negative value and stays at the top.
        grid->verticalScrollBar()->setValue(std::max(0, row + 1 - FullyVisibleRows(grid)));
    }
    grid->viewport()->update();
}

void FillOutputFunctionItems(QStringList& items)
{
    items.clear();
    for (int16_t id : OutputFunctionItemIds) items << QString::fromUtf16(GetDiskText(id, false));
}

void FillOutputFunctionItems(QComboBox* box)
{
    // The box's signals are not blocked here, so clearing and refilling it can run its handlers.
    QStringList items;
    FillOutputFunctionItems(items);
    box->clear();
    box->addItems(items);
}
