/*
 * Builds a string grid on QTableWidget in which the leading rows and columns act as headings. A
 * selection model clips whatever is selected to the cells outside the fixed area, and a delegate
 * asks the grid at paint time which cells are fixed and which columns are active. The grid holds
 * the fixed counts and passes them to the selection model on each change. The constructor has to
 * install that model before it sets the fixed counts, because those setters use it unchecked.
 */
#include "ZnStringGrid.h"

#include "Registration.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Keeps the fixed cells out of every selection.
class DataAreaSelection : public QItemSelectionModel {
public:
    DataAreaSelection(QAbstractItemModel* model, QObject* parent) : QItemSelectionModel(model, parent) {}

    // Both bounds are stored before the reselection, which runs through the override below and
    // clips against them. Lowering a count later does not bring dropped cells back.
    void SetFixed(int cols, int rows)
    {
        m_fixedCols = cols;
        m_fixedRows = rows;
        // Drop fixed cells that are selected now.
        select(selection(), QItemSelectionModel::ClearAndSelect);
    }

    void select(const QModelIndex& index, SelectionFlags command) override
    {
        select(index.isValid() ? QItemSelection(index, index) : QItemSelection(), command);
    }

    // Cuts each range to the data area. With one fixed column and one fixed row, rows 0 to 3 and
    // columns 0 to 2 become rows 1 to 3 and columns 1 to 2; a range lying only in row 0 gets top 1
    // with bottom 0 and is dropped.
    void select(const QItemSelection& selection, SelectionFlags command) override
    {
        QItemSelection kept;
        const int firstRow = m_fixedRows;
        const int firstCol = m_fixedCols;
        for (const QItemSelectionRange& range : selection) {
            const int top = std::max(range.top(), firstRow);
            const int left = std::max(range.left(), firstCol);
            if (top <= range.bottom() && left <= range.right())
                kept.select(model()->index(top, left), model()->index(range.bottom(), range.right()));
        }
        // Called even when nothing is left, so that a clearing command still empties the old
        // selection.
        QItemSelectionModel::select(kept, command);
    }

private:
    int m_fixedCols = 0;
    int m_fixedRows = 0;
};

// Draws a cell as the table does, then paints active columns in their colours.
class CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(TZnStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        const int col = index.column();
        const int row = index.row();
        if (m_grid->IsFixedCell(col, row)) {
            // Fixed cells look like headings.
            opt.state &= ~QStyle::State_Selected;
            opt.state &= ~QStyle::State_HasFocus;
            painter->fillRect(opt.rect, m_grid->palette().brush(QPalette::Button));
        }
        QStyledItemDelegate::paint(painter, opt, index);

        // Only the fixed rows are exempt: a fixed column whose bit is set gets the active colours
        // below them, in the unselected pair because its selected flag was removed above.
        if (!m_grid->IsActiveColumn(col) || row < m_grid->FixedRows()) return;
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const QPalette& pal = m_grid->palette();
        const QColor pen = ColorToQColor(selected ? m_grid->ActivePenColorInv() : m_grid->ActivePenColor(), pal);
        const QColor brush = ColorToQColor(selected ? m_grid->ActiveBrushColorInv() : m_grid->ActiveBrushColor(), pal);
        painter->save();
        painter->fillRect(opt.rect, QBrush(brush, Qt::SolidPattern));
        painter->setClipRect(opt.rect);
        painter->setPen(pen);
        painter->setFont(opt.font);
        painter->drawText(opt.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    TZnStringGrid* m_grid;
};

}  // namespace

TZnStringGrid::TZnStringGrid(QWidget* parent) : QTableWidget(parent)
{
    // Replacing a view's selection model does not delete the old one, so it is remembered here and
    // deleted only after the swap.
    QItemSelectionModel* old = selectionModel();
    FSelectionFilter = new DataAreaSelection(model(), this);
    setSelectionModel(FSelectionFilter);
    delete old;
    setItemDelegate(new CellPainter(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Any column width and row height, as the grid's code sets them.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(24);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    resize(500, 300);
    SetColCount(5);
    SetRowCount(5);
    SetFixedCols(1);
    SetFixedRows(1);
}

// The unsigned cast lets bit 31 be read like the others, and the mask keeps the shift count below
// 32, as a larger one would be undefined. With the value 5 (binary 101), columns 0 and 2 are
// active, and so are 32 and 34.
bool TZnStringGrid::IsActiveColumn(int col) const
{
    const unsigned bits = static_cast<unsigned>(FActiveCol);
    return ((bits >> (static_cast<unsigned>(col) & 31u)) & 1u) != 0;
}

void TZnStringGrid::SetActiveCol(int Value)
{
    FActiveCol = Value;
    viewport()->update();
}

void TZnStringGrid::SetColCount(int Value) { setColumnCount(std::max(Value, 0)); }

void TZnStringGrid::SetRowCount(int Value) { setRowCount(std::max(Value, 0)); }

void TZnStringGrid::SetFixedCols(int Value)
{
    FFixedCols = std::max(Value, 0);
    // The cast holds because the constructor stores a DataAreaSelection in this member.
    static_cast<DataAreaSelection*>(FSelectionFilter)->SetFixed(FFixedCols, FFixedRows);
    viewport()->update();
}

void TZnStringGrid::SetFixedRows(int Value)
{
    FFixedRows = std::max(Value, 0);
    static_cast<DataAreaSelection*>(FSelectionFilter)->SetFixed(FFixedCols, FFixedRows);
    viewport()->update();
}

bool TZnStringGrid::IsFixedCell(int col, int row) const { return col < FFixedCols || row < FFixedRows; }

QString TZnStringGrid::Cells(int col, int row) const
{
    const QTableWidgetItem* cell = item(row, col);
    return cell ? cell->text() : QString();
}

void TZnStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return;
    // A cell may have no item until its first text; setItem then hands the new item to the table,
    // which owns it.
    if (QTableWidgetItem* cell = item(row, col))
        cell->setText(text);
    else
        setItem(row, col, new QTableWidgetItem(text));
}

// Returns the box around all selected ranges, so unselected cells between them are included. With
// neither a selection nor a current cell the result is all zeros, the same as for the top-left
// cell.
TGridRect TZnStringGrid::Selection() const
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        const QModelIndex current = currentIndex();
        if (!current.isValid()) return {};
        return {current.column(), current.row(), current.column(), current.row()};
    }
    TGridRect rect{selection.front().left(), selection.front().top(), selection.front().right(),
                   selection.front().bottom()};
    for (const QItemSelectionRange& range : selection) {
        rect.Left = std::min(rect.Left, range.left());
        rect.Top = std::min(rect.Top, range.top());
        rect.Right = std::max(rect.Right, range.right());
        rect.Bottom = std::max(rect.Bottom, range.bottom());
    }
    return rect;
}

void TZnStringGrid::SetSelection(const TGridRect& rect)
{
    const QModelIndex topLeft = model()->index(rect.Top, rect.Left);
    const QModelIndex bottomRight = model()->index(rect.Bottom, rect.Right);
    // NoUpdate moves the current cell without touching the selection, which is set separately
    // below. The current cell may be a fixed one, since the filter clips selections only.
    selectionModel()->setCurrentIndex(topLeft, QItemSelectionModel::NoUpdate);
    if (topLeft.isValid() && bottomRight.isValid())
        selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
    viewport()->update();
}

void TZnStringGrid::UnselectAll() { SetSelection({0, 0, 0, 0}); }

namespace Znstringgrid {
void Register()
{
    RegisterComponents(QStringLiteral("TRW_Components"),
                       {{&TZnStringGrid::staticMetaObject, QStringLiteral("ZnStringGrid.h"),
                         [](QWidget* parent) -> QWidget* { return new TZnStringGrid(parent); }}});
}
}  // namespace Znstringgrid
