// The column grid: active-column colours, fixed cells and UnselectAll.

#include "ZnStringGrid.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Checks the painted result by sampling pixels, since the active-column colours show only in the
// drawing.
class GridColours : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Blank cells leave only the background to sample.
        for (int col = 0; col < grid.ColCount(); ++col)
            for (int row = 0; row < grid.RowCount(); ++row) grid.SetCells(col, row, QString());
        grid.show();
    }

    // Colour of a cell away from its text and its grid lines.
    QColor CellColour(int col, int row)
    {
        // Grabbing renders the viewport afresh, but a cell must lie inside the visible area to be
        // sampled. The model takes row before column, the reverse of this helper.
        const QImage image = grid.viewport()->grab().toImage();
        const QRect rect = grid.visualRect(grid.model()->index(row, col));
        return image.pixelColor(rect.right() - 4, rect.bottom() - 4);
    }

    TZnStringGrid grid;
};

TEST_F(GridColours, Defaults)
{
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.size(), QSize(500, 300));
    EXPECT_EQ(grid.ActiveCol(), 0);
    EXPECT_EQ(grid.ActivePenColor(), clBlack);
    EXPECT_EQ(grid.ActiveBrushColor(), clYellow);
    EXPECT_EQ(grid.ActivePenColorInv(), clWhite);
    EXPECT_EQ(grid.ActiveBrushColorInv(), clGreen);
}

// ActiveCol is a bit mask, with bit n standing for column n: 5 is binary 101, hence columns 0 and
// 2. Zero marks no column.
TEST_F(GridColours, ActiveColumnsBelowTheFixedRow)
{
    const QColor plain = CellColour(1, 2);
    const QColor fixed = CellColour(2, 0);
    // The order is left, top, right, bottom, so this selects the single cell in column 2, row 3.
    grid.SetSelection({2, 3, 2, 3});
    const QColor plainSelected = CellColour(2, 3);
    // Makes sure the normal selection colour is not already the green expected later.
    EXPECT_NE(plainSelected, QColor(0, 128, 0));

    grid.SetActiveCol(5);  // columns 0 and 2
    const QColor yellow(255, 255, 0);
    EXPECT_EQ(CellColour(0, 1), yellow);  // fixed columns are not excluded
    EXPECT_EQ(CellColour(2, 1), yellow);
    EXPECT_EQ(CellColour(2, 4), yellow);
    EXPECT_EQ(CellColour(2, 3), QColor(0, 128, 0));  // selected
    EXPECT_EQ(CellColour(1, 2), plain);
    EXPECT_EQ(CellColour(2, 0), fixed);  // the fixed row keeps its look
    // Column 0 is active and column 1 is not, yet their cells in the fixed row look alike.
    EXPECT_EQ(CellColour(0, 0), CellColour(1, 0));

    grid.SetActiveCol(0);
    EXPECT_EQ(CellColour(2, 1), plain);
    EXPECT_EQ(CellColour(2, 3), plainSelected);
}

TEST_F(GridColours, ColoursOfTheirOwn)
{
    grid.SetActiveCol(1 << 3);
    grid.SetActiveBrushColor(clAqua);
    grid.viewport()->update();
    EXPECT_EQ(CellColour(3, 2), QColor(0, 255, 255));
}

// The mask has 32 bits, so a column uses the bit of its number modulo 32: column 33 follows bit 1,
// and column 32 follows bit 0, which is clear here.
TEST_F(GridColours, ColumnNumbersWrapAtThirtyTwo)
{
    grid.SetColCount(34);
    // At 12 pixels each, 34 columns take 408 pixels and fit the 500 pixel wide grid, so column 33
    // can be sampled.
    for (int col = 0; col < 34; ++col) grid.setColumnWidth(col, 12);
    grid.SetActiveCol(1 << 1);
    EXPECT_EQ(CellColour(33, 1), QColor(255, 255, 0));
    EXPECT_EQ(CellColour(1, 1), QColor(255, 255, 0));
    EXPECT_NE(CellColour(32, 1), QColor(255, 255, 0));
    grid.SetActiveCol(static_cast<int>(0x80000000u));  // bit 31
    EXPECT_EQ(CellColour(31, 1), QColor(255, 255, 0));
}

TEST(ZnStringGrid, UnselectAllSelectsTheTopLeftCell)
{
    TZnStringGrid grid;
    grid.SetSelection({1, 1, 3, 2});
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 3, 2}));
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 6);
    // Selection() reports the top left cell even when that cell is fixed and Qt's own selection is
    // therefore empty. Without fixed cells the same call really selects one.
    grid.UnselectAll();
    EXPECT_EQ(grid.Selection(), (TGridRect{0, 0, 0, 0}));
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty());  // (0, 0) is a fixed cell

    grid.SetFixedCols(0);
    grid.SetFixedRows(0);
    grid.UnselectAll();
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 1);
}

TEST(ZnStringGrid, FixedCellsAreNeverSelected)
{
    TZnStringGrid grid;
    // Nine cells are asked for; the fixed column and row are cut off, and Selection() returns the
    // reduced rectangle.
    grid.SetSelection({0, 0, 2, 2});
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 4);  // columns 1-2, rows 1-2
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 2, 2}));
}

TEST(ZnStringGrid, Cells)
{
    TZnStringGrid grid;
    grid.SetCells(2, 1, "x");
    EXPECT_EQ(grid.Cells(2, 1), "x");
    // Cells takes column then row, while item takes row then column.
    EXPECT_EQ(grid.item(1, 2)->text(), "x");
    EXPECT_EQ(grid.Cells(3, 3), "");
    // Writing outside the 5 by 5 grid is ignored, and reading there gives an empty text.
    grid.SetCells(9, 9, "outside");
    EXPECT_EQ(grid.Cells(9, 9), "");
}

}  // namespace
