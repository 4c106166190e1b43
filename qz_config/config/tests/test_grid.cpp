/*
 * Tests the function list as a real table widget: headings, cell texts, refreshing one row,
 * selection and scrolling. Data moves in two steps, first from CurrentImage into FunctionRows by
 * RebuildFunctionRows or RefreshFunctionRow, then from there into the widget by FillFunctionGrid
 * or RefreshGridRow. A test that leaves out the first step would see old texts. Grid rows count
 * used functions only, so a row number and a function number usually differ once there are gaps.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>

#include <memory>

#include "ConfigFixtures.h"
#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "texts/Texts.h"

namespace {

QString Disk(int16_t n) { return QString::fromStdU16String(DiskText(n, false)); }

class GridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // function. It must exist before the first widget is created.
        static int argc = 1;
        static char name[] = "test_config_ui";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app = new QApplication(argc, argv);
    }

    void SetUp() override
    {
        ResetConfigGlobals();
        // The headings are looked up when the header is set, so the text folder has to be chosen
        // before that.
        UseStagedTexts();
        SetImageDefaults();
        grid = std::make_unique<QTableWidget>();
        SetupFunctionGrid(grid.get());
        SetFunctionGridHeader(grid.get());
    }

    // Fills functions 0 to count - 1 without gaps, so row and function numbers agree. The widget
    // itself stays unchanged until FillFunctionGrid is called.
    void UseFunctions(int count)
    {
        for (int n = 0; n < count; ++n) {
            CurrentImage.Functions[n] = UsedRecord(CurrentImage);
            CurrentImage.Functions[n].Counter = n;
        }
        RebuildFunctionRows();
    }

    // A grid whose viewport shows exactly `rows` body rows.
    void ShowRows(int rows)
    {
        grid->verticalHeader()->setDefaultSectionSize(20);
        // Fixed scroll bar policies keep the viewport from changing size when rows are added.
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid->show();
        const int extra = grid->height() - grid->viewport()->height();
        // Extra is the height taken by header and frame. The 5 spare pixels are less than a row:
        // 10 rows give 205 pixels, and 205 / 20 is still 10.
        grid->resize(900, extra + rows * 20 + 5);
        QApplication::processEvents();
        ASSERT_EQ(grid->viewport()->height() / 20, rows);
    }

    // A cell without an item reads as empty text, so a missing item and an empty one look the same
    // to the tests.
    QString Cell(int row, int column)
    {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }

    static inline QApplication* app = nullptr;
    std::unique_ptr<QTableWidget> grid;
};

TEST_F(GridTest, HeaderAndColumns)
{
    ASSERT_EQ(grid->columnCount(), 20);
    EXPECT_EQ(grid->rowCount(), 1);
    const int16_t ids[] = {155, 51, 52, 53, 156, 172, 157, 158, 159, 160, 60, 136, 161, 162, 163, 164, 66, 67, 68, 69};
    const int widths[] = {64, 110, 74, 120, 52, 52, 70, 72, 64, 64, 64, 74, 72, 72, 72, 72, 74, 74, 74, 74};
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), Disk(ids[c])) << c;
        // The designed width, or wider where the heading needs it in this font.
        EXPECT_EQ(grid->columnWidth(c), std::max(widths[c], grid->horizontalHeader()->sectionSizeHint(c))) << c;
    }
    // Guards the comparison above, which would also hold if both sides were the same placeholder
    // for a missing text.
    EXPECT_FALSE(Disk(155).contains("TXT$NOT$FOUND"));
}

TEST_F(GridTest, EmptyListLeavesOneEmptyRow)
{
    // Starts with three rows so that the shrinking to one is really tested.
    UseFunctions(3);
    FillFunctionGrid(grid.get());
    ASSERT_EQ(grid->rowCount(), 3);
    SetImageDefaults();
    RebuildFunctionRows();
    FillFunctionGrid(grid.get());
    ASSERT_EQ(grid->rowCount(), 1);
    for (int c = 0; c < 20; ++c) EXPECT_EQ(Cell(0, c), QString()) << c;
    ShowRows(5);
    SelectGridRow(grid.get(), -1);
    EXPECT_TRUE(grid->selectedItems().isEmpty());
    EXPECT_EQ(grid->rowAt(0), 0);
}

TEST_F(GridTest, FillCopiesEveryRow)
{
    UseFunctions(4);
    CurrentImage.Functions[2].Used = 0;
    RebuildFunctionRows();
    FillFunctionGrid(grid.get());
    ASSERT_EQ(grid->rowCount(), 3);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 20; ++c)
            EXPECT_EQ(Cell(k, c), QString::fromStdU16String((*FunctionRows[k])[c])) << k << "/" << c;
    // Function 2 is out, so the third row belongs to function 3.
    EXPECT_EQ(Cell(2, 0), "003");
}

TEST_F(GridTest, RefreshChangesOnlyItsRow)
{
    for (int n : {1, 5, 9, 12}) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
    RebuildFunctionRows();
    FillFunctionGrid(grid.get());
    CurrentImage.Functions[9].ObjectAngle = 1234;
    CurrentImage.Functions[12].ObjectAngle = 999;  // changed, not refreshed
    RefreshFunctionRow(9);
    RefreshGridRow(grid.get(), 9);
    // Function 9 is the third used one, hence row 2, and 1234 is shown with two decimals as 12.34.
    EXPECT_EQ(Cell(2, 6), "12.34");
    EXPECT_EQ(Cell(3, 6), "0.00");
    EXPECT_EQ(Cell(0, 6), "0.00");
    RefreshGridRow(grid.get(), 2);  // no row: nothing
    EXPECT_EQ(grid->rowCount(), 4);
}

TEST_F(GridTest, SelectionScrollsTheRowIntoView)
{
    UseFunctions(30);
    FillFunctionGrid(grid.get());
    ShowRows(10);

    SelectGridRow(grid.get(), 25);
    // With ten rows visible, row 25 comes last when the top row is 25 - 10 + 1 = 16.
    EXPECT_EQ(grid->rowAt(0), 16);  // table rows 16 to 25 visible: the selected one last
    const auto ranges = grid->selectedRanges();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].topRow(), 25);
    EXPECT_EQ(ranges[0].bottomRow(), 25);
    // Column 0 is left out of the selection.
    EXPECT_EQ(ranges[0].leftColumn(), 1);
    EXPECT_EQ(ranges[0].rightColumn(), 19);

    SelectGridRow(grid.get(), 3);
    EXPECT_EQ(grid->rowAt(0), 0);
    ASSERT_EQ(grid->selectedRanges().size(), 1);
    EXPECT_EQ(grid->selectedRanges()[0].topRow(), 3);

    SelectGridRow(grid.get(), -1);
    EXPECT_TRUE(grid->selectedRanges().isEmpty());
    // Clearing the selection does not scroll.
    EXPECT_EQ(grid->rowAt(0), 0);
}

TEST_F(GridTest, OutputFunctionItems)
{
    QComboBox box;
    box.addItems({"a", "b"});
    FillOutputFunctionItems(&box);
    // The two items added before are gone: the call replaces the list, since appending would give
    // 17.
    ASSERT_EQ(box.count(), 15);
    const int16_t ids[] = {131, 132, 133, 134, 135, 242, 137, 138, 123, 258, 259, 289, 290, 315, 316};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(box.itemText(i), Disk(ids[i])) << i;
    QStringList items{"x"};
    FillOutputFunctionItems(items);
    ASSERT_EQ(items.size(), 15);
    EXPECT_EQ(items[5], Disk(242));
}

}  // namespace
