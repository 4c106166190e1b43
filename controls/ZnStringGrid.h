#pragma once
// TZnStringGrid: a string grid (fixed rows and columns at the top and left,
// cells addressed as column, row) that paints chosen columns in colours of
// their own.

#include "Colors.h"
#include "ControlsExport.h"

#include <QTableWidget>

// A cell rectangle of the grid, corners included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

class P_TRW_TEST_XE_EXPORT TZnStringGrid : public QTableWidget {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)

public:
    explicit TZnStringGrid(QWidget* parent = nullptr);

    // Bit set of the active columns: column n is active when bit n modulo 32
    // is set. Setting it repaints the grid.
    int ActiveCol() const { return FActiveCol; }
    void SetActiveCol(int Value);
    bool IsActiveColumn(int col) const;

    // Colours of active cells (text and background), and of a selected active
    // cell. Setting them does not repaint.
    TColor ActivePenColor() const { return FActivePenColor; }
    void SetActivePenColor(TColor Value) { FActivePenColor = Value; }
    TColor ActiveBrushColor() const { return FActiveBrushColor; }
    void SetActiveBrushColor(TColor Value) { FActiveBrushColor = Value; }
    TColor ActivePenColorInv() const { return FActivePenColorInv; }
    void SetActivePenColorInv(TColor Value) { FActivePenColorInv = Value; }
    TColor ActiveBrushColorInv() const { return FActiveBrushColorInv; }
    void SetActiveBrushColorInv(TColor Value) { FActiveBrushColorInv = Value; }

    int ColCount() const { return columnCount(); }
    void SetColCount(int Value);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int Value);
    // Fixed columns and rows are drawn as headings and cannot be selected.
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int Value);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int Value);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    // The selected cells; without a selection, the current cell.
    TGridRect Selection() const;
    void SetSelection(const TGridRect& rect);
    // Makes the top-left cell the selection, so that no cell of the data
    // area shows as selected while the grid has a fixed row or column.
    void UnselectAll();

    bool IsFixedCell(int col, int row) const;

private:
    int FActiveCol = 0;
    TColor FActivePenColor = clBlack;
    TColor FActiveBrushColor = clYellow;
    TColor FActivePenColorInv = clWhite;
    TColor FActiveBrushColorInv = clGreen;
    int FFixedCols = 0;
    int FFixedRows = 0;
    QItemSelectionModel* FSelectionFilter = nullptr;  // keeps fixed cells unselected
};

// Registers TZnStringGrid with the form designer's palette.
namespace Znstringgrid {
P_TRW_TEST_XE_EXPORT void Register();
}
