/*
 * Translates cell addresses that count the fixed row and column into a table's headers and items.
 * SetGridCell creates a missing header or item, whereas GridCell creates nothing and reads a
 * missing one as empty text. The row counts are shifted by the same one row.
 */
#include "manual/GridCells.h"

#include <QTableWidget>

void SetGridCell(QTableWidget* grid, int column, int row, const QString& text)
{
    if (row == 0 && column == 0) return;  // the corner has no text of its own
    if (row == 0 || column == 0) {
        // Headers count from 0 without the corner: column 3 of row 0 is horizontal header 2.
        const int index = row == 0 ? column - 1 : row - 1;
        QTableWidgetItem* item = row == 0 ? grid->horizontalHeaderItem(index) : grid->verticalHeaderItem(index);
        if (!item) {
            item = new QTableWidgetItem;
            if (row == 0)
                grid->setHorizontalHeaderItem(index, item);
            else
                grid->setVerticalHeaderItem(index, item);
        }
        item->setText(text);
        return;
    }
    if (QTableWidgetItem* item = grid->item(row - 1, column - 1)) {
        item->setText(text);
        return;
    }
    auto* item = new QTableWidgetItem(text);
    // Without Qt::ItemIsEditable the user cannot type into the cell. The table owns the item after
    // setItem.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row - 1, column - 1, item);
}

QString GridCell(const QTableWidget* grid, int column, int row)
{
    if (row == 0 && column == 0) return {};
    const QTableWidgetItem* item = row == 0      ? grid->horizontalHeaderItem(column - 1)
                                   : column == 0 ? grid->verticalHeaderItem(row - 1)
                                                 : grid->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

int GridRowCount(const QTableWidget* grid) { return grid->rowCount() + 1; }

// 5 rows become 4 table rows; 1, 0 or a negative count gives none.
void SetGridRowCount(QTableWidget* grid, int rows) { grid->setRowCount(rows > 1 ? rows - 1 : 0); }
