/*
 * Builds the grids that show fieldbus values bit by bit, writes values into them and supplies a
 * tooltip for each bit. A grid kind selects one of four constant tables of text ids, and
 * FieldbusBitCell is the single lookup into them, used both to paint reserved bits grey and to
 * find hints. LayoutBitGrid attaches an event filter to the grid: mouse moves store the text of
 * the bit under the pointer in the grid's "bitHint" property, and a later tooltip event displays
 * it. The last hint is remembered per kind, not per grid. A grid must be laid out before the row
 * functions write to it.
 */
#include "manual/FieldbusGrids.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolTip>
#include <climits>

#include "manual/GridCells.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"

namespace {

// Bit b of a row of `bits` bits stands in column bits - b (index bits - 1 - b).
template <size_t Bits>
void Name(std::array<int32_t, Bits>& row, int bit, int32_t id)
{
    // Requires 0 <= bit < Bits. In a 32-bit row bit 0 goes to index 31 and bit 31 to index 0.
    row[Bits - 1 - size_t(bit)] = id;
}
template <size_t Bits>
void NameRange(std::array<int32_t, Bits>& row, int from, int to, int32_t first, bool counting)
{
    // With `counting` the ids rise with the bits: bits 0 to 2 from 368 get 368, 369 and 370.
    // Without it the whole range shares one text, as the bits of a multi-bit field do.
    for (int b = from; b <= to; ++b) Name(row, b, counting ? first + (b - from) : first);
}
template <size_t Rows, size_t Bits>
BitTextTable<Rows, Bits> Reserved()
{
    // The array starts uninitialised, so every entry is set to -1; a bit that is not named
    // afterwards stays reserved.
    BitTextTable<Rows, Bits> t;
    for (auto& dir : t)
        for (auto& row : dir) row.fill(-1);
    return t;
}

}  // namespace

// The first index is the direction, as in bit 0 of the kind. Direction 1 names bits in two rows
// only, matching the two data rows of the output grid; its third row stays reserved.
const BitTextTable<3, 32> DeviceNetBitTextIds = [] {
    auto t = Reserved<3, 32>();
    NameRange(t[0][0], 0, 2, 368, true);
    NameRange(t[0][1], 0, 7, 371, true);
    NameRange(t[0][2], 0, 6, 379, true);
    NameRange(t[1][0], 0, 2, 387, true);
    for (auto [b, id] : {std::pair{0, 20}, {1, 21}, {2, 23}, {3, 243}, {4, 260}, {7, 394}}) Name(t[1][1], b, id);
    return t;
}();

// The produced byte uses the same eight texts, 371 to 378, as the second DeviceNet input row.
const BitTextTable<1, 8> ShortProtBitTextIds = [] {
    auto t = Reserved<1, 8>();
    NameRange(t[0][0], 0, 7, 371, true);
    Name(t[1][0], 0, 20);
    Name(t[1][0], 1, 21);
    return t;
}();

// Direction 1 names bits in its first row only, because the consumed grid has a single data row.
const BitTextTable<2, 8> OkumaProtBitTextIds = [] {
    auto t = Reserved<2, 8>();
    NameRange(t[0][0], 0, 7, 371, true);
    NameRange(t[0][1], 0, 6, 379, true);
    for (auto [b, id] : {std::pair{0, 20}, {1, 21}, {2, 23}, {3, 243}, {4, 260}, {5, 202}, {7, 394}})
        Name(t[1][0], b, id);
    return t;
}();

// The second input word joins two DeviceNet status rows: bit b has text 371 + b, so bit 8 gets
// 379, the first text of the third DeviceNet row. Bits 2 and 15 are left out and stay reserved.
const BitTextTable<3, 16> ProfibusBitTextIds = [] {
    auto t = Reserved<3, 16>();
    NameRange(t[0][0], 0, 2, 368, true);
    NameRange(t[0][0], 3, 7, 357, false);
    NameRange(t[0][0], 8, 15, 358, false);
    NameRange(t[0][1], 0, 1, 371, true);
    NameRange(t[0][1], 3, 14, 374, true);
    NameRange(t[0][2], 0, 15, 359, false);
    NameRange(t[1][0], 0, 2, 387, true);
    NameRange(t[1][0], 3, 7, 357, false);
    NameRange(t[1][0], 8, 15, 358, false);
    for (auto [b, id] : {std::pair{0, 20}, {1, 21}, {2, 23}, {3, 243}, {4, 260}, {7, 394}}) Name(t[1][1], b, id);
    NameRange(t[1][1], 8, 15, 360, false);
    NameRange(t[1][2], 0, 15, 361, false);
    return t;
}();

// Returns true for a reserved bit as well, with id -1; false means a heading, a caption, the hex
// column or a point outside the grid. On false `textId` is not written, and it may be null when
// only the answer matters.
bool FieldbusBitCell(int kind, int c, int r, int32_t* textId)
{
    const int dir = kind & 1;
    int32_t id = -1;
    if (kind & 8) {
        if (c < 1 || c > 16 || r < 1 || r > 3) return false;
        id = ProfibusBitTextIds[dir][r - 1][c - 1];
    } else {
        // Kind 4, for example, gives protocol 2 and direction 0: the produced Okuma grid.
        const int p = (kind >> 1) & 3;
        // A coarse check for all protocols; the branches below narrow the row to what their table
        // holds, which keeps the index in range.
        if (c < 1 || c > (p == 0 ? 32 : 8) || r < 1 || r > 3) return false;
        if (p == 1) {
            if (r != 1) return false;  // the short grids have one data row
            id = ShortProtBitTextIds[dir][0][c - 1];
        } else if (p == 2) {
            if (r > 2) return false;
            id = OkumaProtBitTextIds[dir][r - 1][c - 1];
        } else {
            id = DeviceNetBitTextIds[dir][r - 1][c - 1];
        }
    }
    if (textId) *textId = id;
    return true;
}

// ---- tooltips ----

namespace {

// Differs from -1, the id of a reserved bit, so the first bit the pointer reaches always stores
// its text, even a reserved one.
constexpr int32_t kNoHint = INT_MIN;
struct HintState {
    // MouseToCell yields -1 or a number from 1 up, never 0, so the first move always counts as
    // entering a new cell.
    int lastColumn = 0, lastRow = 0;
    int32_t textId = kNoHint;
};
HintState Hints[16];

// The grid's cell (VCL numbering) under a point of its viewport; -1, -1 outside any cell.
void MouseToCell(const QTableWidget* grid, int x, int y, int* c, int* r)
{
    const int row = grid->rowAt(y), column = grid->columnAt(x);
    *c = column < 0 ? -1 : column + 1;
    *r = row < 0 ? -1 : row + 1;
}

// Feeds the mouse moves of a grid's viewport to the bit hints and shows the tooltip only over
// a bit cell.
class BitHintFilter : public QObject {
public:
    // The grid is the parent, so Qt deletes the filter together with the grid it points to.
    BitHintFilter(QTableWidget* grid, int kind) : QObject(grid), grid_(grid), kind_(kind) {}

protected:
    // Moves are passed on to the grid, but tooltip events are consumed so that Qt's own tooltip
    // handling does not run after this one. The text shown is the one stored by the preceding
    // mouse move.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            ShowFieldbusBitHint(kind_, grid_, p.x(), p.y());
        } else if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            int c, r;
            MouseToCell(grid_, help->pos().x(), help->pos().y(), &c, &r);
            if (FieldbusBitCell(kind_, c, r, nullptr))
                QToolTip::showText(help->globalPos(), FieldbusBitHint(grid_), grid_->viewport());
            else
                QToolTip::hideText();
            return true;
        }
        return false;
    }

private:
    QTableWidget* grid_;
    int kind_;
};

// The common layout: `bits` bit columns and the hex column, `dataRows` rows with captions.
void LayoutBitGrid(QTableWidget* grid, int kind, int bits, int dataRows, std::initializer_list<int16_t> rowCaptions)
{
    // Captions and headings live in the Qt headers, so a 32-bit grid has 33 real columns. `bits`
    // has to match `kind`, which decides the grey cells and hints.
    grid->setColumnCount(bits + 1);
    grid->setRowCount(dataRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Qt does not make a section narrower than the minimum size, which could otherwise override
    // the narrow bit columns set below.
    grid->horizontalHeader()->setMinimumSectionSize(4);
    // With 16 bits, column 1 is headed 15 and column 16 is headed 0.
    for (int c = 1; c <= bits; ++c) SetGridCell(grid, c, 0, QString::number(bits - c));
    SetGridCell(grid, bits + 1, 0, QStringLiteral("Hex"));
    int r = 1;
    for (int16_t id : rowCaptions) {
        // Profibus rows are named by the words; DeviceNet rows by their texts.
        const QString caption = id < 0 ? QString() : QString::fromUtf16(GetDiskText(id, false));
        SetGridCell(grid, 0, r++, caption);
    }
    // Every cell exists from the start; reserved bits are grey by their position.
    for (int row = 1; row <= dataRows; ++row)
        for (int c = 1; c <= bits + 1; ++c) {
            SetGridCell(grid, c, row, c <= bits ? QStringLiteral(" ") : QString());
            int32_t id = 0;
            // The hex column is no bit cell and therefore stays white. The item has to exist
            // before its background is set, which is why the cell is written first.
            if (FieldbusBitCell(kind, c, row, &id) && id == -1)
                grid->item(row - 1, c - 1)->setBackground(QColor(0xE0, 0xE0, 0xE0));
        }
    // The 32-bit grids take a smaller font so that a row fits the page; headings without padding.
    if (bits == 32) {
        // The font is reduced before the metrics are taken, because the widths and heights below
        // are computed from it.
        QFont small = grid->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        grid->setFont(small);
        grid->horizontalHeader()->setFont(small);
        grid->verticalHeader()->setFont(small);
    }
    grid->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0px; }"));
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const QFontMetrics fm(grid->font());
    const int bitWidth = bits == 32 ? fm.horizontalAdvance(QStringLiteral("00")) + 1
                                    : std::max(fm.horizontalAdvance(QStringLiteral("00")) + 4, bits == 8 ? 40 : 0);
    // A bit column is at least as wide as its heading (the bit number) needs.
    for (int c = 0; c < bits; ++c)
        grid->setColumnWidth(c, std::max(bitWidth, grid->horizontalHeader()->sectionSizeHint(c)));
    // The 8-bit grids also get room for eight digits, though their rows show two.
    grid->setColumnWidth(bits, fm.horizontalAdvance(QString::fromLatin1(bits == 16 ? "0000" : "00000000")) + 12);
    // Profibus captions are still empty at this point, since InitProfibusGrid writes them after
    // the layout; "EW1" reserves their width.
    int captionWidth = fm.horizontalAdvance(QStringLiteral("EW1"));
    for (int row = 1; row <= dataRows; ++row)
        captionWidth = std::max(captionWidth, fm.horizontalAdvance(GridCell(grid, 0, row)));
    grid->verticalHeader()->setFixedWidth(captionWidth + 12);
    const int rowHeight = fm.height() + 4;
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->horizontalHeader()->setFixedHeight(rowHeight);
    // Without tracking Qt reports moves only while a button is held, and the stored hint would not
    // follow the pointer.
    grid->viewport()->setMouseTracking(true);
    grid->setMouseTracking(true);
    // An item view receives its mouse and tooltip events on the viewport, so the filter goes there
    // and not on the grid.
    grid->viewport()->installEventFilter(new BitHintFilter(grid, kind));
    // The grid takes the height of its rows and the width of its columns.
    int width = captionWidth + 12 + 2 * grid->frameWidth();
    for (int c = 0; c <= bits; ++c) width += grid->columnWidth(c);
    // One row height more than the data rows, for the headings. With the scroll bars off, anything
    // beyond this size could not be reached.
    grid->resize(width, rowHeight * (dataRows + 1) + 2 * grid->frameWidth());
}

}  // namespace

void ShowFieldbusBitHint(int kind, QTableWidget* grid, int x, int y)
{
    HintState& h = Hints[kind & 15];
    int c, r;
    MouseToCell(grid, x, y, &c, &r);
    int32_t id = 0;
    if (FieldbusBitCell(kind, c, r, &id)) {
        // The text is fetched only when the id changes; neighbouring bits of one field share an id
        // and keep the text.
        if (id != h.textId) {
            grid->setProperty("bitHint", id == -1 ? QStringLiteral("Reserved")
                                                  : QString::fromUtf16(GetDiskText(int16_t(id), true)));
            h.textId = id;
        }
    } else {
        QToolTip::hideText();
    }
    // Checked apart from the id: moving between two bits with the same text still withdraws the
    // tooltip, so it can reappear at the new cell.
    if (c != h.lastColumn || r != h.lastRow) {
        QToolTip::hideText();
        h.lastColumn = c;
        h.lastRow = r;
    }
}

QString FieldbusBitHint(const QTableWidget* grid) { return grid->property("bitHint").toString(); }

void ResetFieldbusHints()
{
    // The grids keep their "bitHint" property, but the next bit under the pointer overwrites it
    // because no stored id matches any more.
    for (HintState& h : Hints) h = HintState{};
}

// ---- layouts ----

void InitProfibusGrid(QTableWidget* grid, int isInput)
{
    // The captions are given as -1 because these rows are named by fixed words and not by disk
    // texts; the loop below fills them in.
    LayoutBitGrid(grid, isInput ? BGK_PB_IN : BGK_PB_OUT, 16, 3, {-1, -1, -1});
    const char* const names[2][3] = {{"AW1", "AW2", "AW3"}, {"EW1", "EW2", "EW3"}};
    for (int r = 1; r <= 3; ++r) SetGridCell(grid, 0, r, QString::fromLatin1(names[isInput ? 1 : 0][r - 1]));
}

void InitDeviceNetGrid(QTableWidget* grid, int isInput)
{
    if (isInput)
        LayoutBitGrid(grid, BGK_DN_IN, 32, 3, {362, 363, 367});
    else
        LayoutBitGrid(grid, BGK_DN_OUT, 32, 2, {364, 365});
}

void InitShortProtGrid(QTableWidget* grid, int isProduced)
{
    LayoutBitGrid(grid, isProduced ? BGK_SHORT_P : BGK_SHORT_C, 8, 1, {int16_t(isProduced ? 363 : 365)});
}

void InitOkumaProtGrid(QTableWidget* grid, int isProduced)
{
    if (isProduced)
        LayoutBitGrid(grid, BGK_OKUMA_P, 8, 2, {363, 367});
    else
        LayoutBitGrid(grid, BGK_OKUMA_C, 8, 1, {365});
}

// ---- rows ----

void ShowProfibusWordRow(QTableWidget* grid, uint16_t value, uint16_t row)
{
    // Column c shows bit 16 - c. The value 0x1111 puts a "1" into columns 4, 8, 12 and 16.
    for (int c = 1; c <= 16; ++c)
        SetGridCell(grid, c, row, (value >> (16 - c)) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
    SetGridCell(grid, 17, row, QString::asprintf("%04X", unsigned(value)));
}

void ShowBitRow32(QTableWidget* grid, uint32_t value, uint16_t row, uint16_t bitCount)
{
    // The value is right-aligned. With bitCount 8 columns 1 to 24 stay blank and columns 25 to 32
    // show bits 7 to 0, so 0x85 sets columns 25, 30 and 32.
    for (int c = 1; c <= 32; ++c)
        SetGridCell(grid, c, row,
                    c <= 32 - bitCount         ? QStringLiteral(" ")
                    : (value >> (32 - c)) & 1u ? QStringLiteral("1")
                                               : QStringLiteral("0"));
    SetGridCell(grid, 33, row,
                bitCount == 8 ? QString::asprintf("%02X", unsigned(value))
                              : QString::asprintf("%08X", unsigned(value)));
}

void ShowBitRow8(QTableWidget* grid, uint8_t value, uint16_t row, uint16_t bitCount)
{
    // A bitCount below 8 blanks the leading columns in the same way; the hex cell still shows the
    // whole byte.
    for (int c = 1; c <= 8; ++c)
        SetGridCell(grid, c, row,
                    c <= 8 - bitCount         ? QStringLiteral(" ")
                    : (value >> (8 - c)) & 1u ? QStringLiteral("1")
                                              : QStringLiteral("0"));
    SetGridCell(grid, 9, row, QString::asprintf("%02X", unsigned(value)));
}

void ClearBitRow32(QTableWidget* grid, uint16_t row)
{
    // Blank bits and dashes mark a row without data, as distinct from a row of zeros.
    for (int c = 1; c <= 32; ++c) SetGridCell(grid, c, row, QStringLiteral(" "));
    SetGridCell(grid, 33, row, QStringLiteral("---"));
}

void ClearBitRow8(QTableWidget* grid, uint16_t row)
{
    for (int c = 1; c <= 8; ++c) SetGridCell(grid, c, row, QStringLiteral(" "));
    SetGridCell(grid, 9, row, QStringLiteral("---"));
}

// 0x1234 becomes 0x3412; the cast drops the bits that the left shift moves above the word.
uint16_t SwapWord(uint16_t value, int bigEndian) { return bigEndian ? uint16_t(value >> 8 | value << 8) : value; }

// 0x12345678 becomes 0x78563412. The masks keep one byte each of the two middle terms, so the four
// parts do not overlap.
uint32_t SwapDword(uint32_t value, int bigEndian)
{
    if (!bigEndian) return value;
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
