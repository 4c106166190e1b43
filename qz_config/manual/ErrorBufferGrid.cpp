/*
 * Lays out the error table of the manual dialog, fills it from the global ErrorBuffer and writes
 * the table out as a text file. The grid helpers count the heading row and the row-number column
 * as row 0 and column 0, while direct Qt calls start at the first data column, hence the many "c -
 * 1". FillErrorBufferGrid leaves the number of inserted power-on rows in PowerOnRows. The export
 * reads the cells back from the grid and uses that number to find the last filled row, so the grid
 * has to be filled after the buffer changes and before it is saved.
 */
#include "manual/ErrorBufferGrid.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <algorithm>

#include "AtomicFile.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "manual/ErrorBuffer.h"
#include "manual/GridCells.h"
#include "manual/UDlg_ManualX.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"

namespace {

// Entry 0 is the caption of the row-number column; the heading loop starts at 1, and the export
// fetches that text itself.
constexpr int16_t kHeadingIds[kErrorBufferColumns] = {438, 60, 405, 407, 50, 408, 58, 409, 410, 412, 461};
// Pixel widths that act as minimums: InitErrorBufferGrid widens a column when its heading or its
// widest cell needs more.
constexpr int kDesignWidths[kErrorBufferColumns] = {30, 60, 100, 60, 56, 60, 70, 55, 130, 120, 150};
// The widest text a column shows, so that every column fits its cells in any font.
const char* const kWidestCells[kErrorBufferColumns] = {"00",
                                                       "-2147483648",
                                                       "(00) 00:00:00.000",
                                                       "Next Func",
                                                       "000",
                                                       "-21474836.48",
                                                       "-21474836.48",
                                                       "-21474836.48",
                                                       "00000000-00000000",
                                                       "000-00000000-0000",
                                                       "00-00-00-00-00-00-00-00"};
// Widths in characters for the text file, not pixels. With one blank between columns a full line
// is 145 + 10 = 155 characters, unless a longer cell pushes the rest to the right.
constexpr int kFileWidths[kErrorBufferColumns] = {4, 9, 20, 12, 9, 10, 10, 9, 18, 22, 22};

QString RowNumber(int r) { return QString::asprintf("%02d", r); }

// The row numbers of the data rows (a table drops its header items with its rows).
void NumberRows(QTableWidget* grid)
{
    for (int r = 1; r < GridRowCount(grid); ++r) SetGridCell(grid, 0, r, RowNumber(r));
}

// Left-aligned, filled with blanks to `width` characters; a longer text stays whole.
std::u16string Padded(const std::u16string& text, size_t width)
{
    std::u16string out = text;
    // The comparison also guards the subtraction, which is unsigned and would wrap for a text
    // longer than the width.
    if (out.size() < width) out.append(width - out.size(), u' ');
    return out;
}

std::u16string LabelLine(const std::u16string& label, const std::u16string& value)
{
    // The value starts at character 32 of the line as long as the label has at most 30 characters.
    return Padded(label, 30) + u" " + value;
}

const std::u16string kNone = u"----------";

}  // namespace

void ClearErrorBufferGrid(QTableWidget* grid) { SetGridRowCount(grid, 1); }

// Column 0 is left alone, so the row keeps its number.
void ClearErrorBufferRow(QTableWidget* grid, int row)
{
    for (int c = 1; c < kErrorBufferColumns; ++c) SetGridCell(grid, c, row, QString());
}

// Ends with the heading row alone. The row numbers vanish with the dropped rows, so a caller that
// adds rows has to number them again.
void SetErrorBufferHeadings(QTableWidget* grid)
{
    grid->setColumnCount(kErrorBufferColumns - 1);
    SetGridRowCount(grid, 65);
    for (int c = 1; c < kErrorBufferColumns; ++c)
        SetGridCell(grid, c, 0, QString::fromUtf16(GetDiskText(kHeadingIds[c], false)));
    grid->setCornerButtonEnabled(false);
    grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    NumberRows(grid);
    ClearErrorBufferGrid(grid);
}

void InitErrorBufferGrid(TDlg_ManualX*, QTableWidget* grid)
{
    // Must come before the width loop, because the section size hints below depend on the heading
    // texts.
    SetErrorBufferHeadings(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    const QFontMetrics fm(grid->font());
    for (int c = 1; c < kErrorBufferColumns; ++c) {
        const int heading = grid->horizontalHeader()->sectionSizeHint(c - 1);
        const int cell = fm.horizontalAdvance(QString::fromLatin1(kWidestCells[c])) + 12;
        grid->setColumnWidth(c - 1, std::max({kDesignWidths[c], heading, cell}));
    }
    grid->verticalHeader()->setMinimumWidth(
        std::max(kDesignWidths[0], fm.horizontalAdvance(QStringLiteral("00")) + 12));
    // Keeps the buffer in step with the grid, which now shows one empty data row below the
    // headings.
    ErrorBuffer.Count = 0;
    SetGridRowCount(grid, 2);
    NumberRows(grid);
}

void FillErrorBufferGrid(QTableWidget* grid)
{
    // Reset before the early return, so that an empty buffer also leaves 0 for the export.
    PowerOnRows = 0;
    const int count = ErrorBuffer.Count;
    int powerOn = 0;
    // The marks are counted first because the row count must be known before cells are written.
    // Three entries with a mark on the second need 3 + 1 + 1 = 5 rows: entry 0 in row 1, the
    // power-on row in 2, entry 1 in row 3 and entry 2 in row 4.
    for (int i = 0; i < count; ++i) powerOn += ErrorBuffer.Entries[i].PowerOn() ? 1 : 0;
    if (count == 0) {
        SetGridRowCount(grid, 2);
        NumberRows(grid);
        ClearErrorBufferRow(grid, 1);
        grid->scrollToTop();
        return;
    }
    SetGridRowCount(grid, count + powerOn + 1);
    NumberRows(grid);
    for (int i = 0; i < count; ++i) {
        const ErrorBufferEntry& e = ErrorBuffer.Entries[i];
        const auto cells = ErrorEntryCells(e);
        // PowerOnRows serves as the running offset here: it holds the power-on rows inserted above
        // this entry.
        int r = i + 1 + PowerOnRows;
        SetGridCell(grid, 1, r, QString::fromStdU16String(cells[1]));
        if (e.PowerOn()) {
            SetGridCell(grid, 2, r, QStringLiteral("PowerOn"));
            // The row may still show an entry from an earlier fill, so the remaining cells are
            // emptied.
            for (int c = 3; c < kErrorBufferColumns; ++c) SetGridCell(grid, c, r, QString());
            ++PowerOnRows;
            ++r;
            // The power-on row and the entry below it both carry the text of column 1.
            SetGridCell(grid, 1, r, QString::fromStdU16String(cells[1]));
        }
        for (int c = 2; c < kErrorBufferColumns; ++c) SetGridCell(grid, c, r, QString::fromStdU16String(cells[c]));
    }
    // The last row stands at the bottom when the rows do not all fit.
    grid->scrollToBottom();
}

std::string BuildErrorBufferFile(const QTableWidget* grid, const std::u16string& familyText,
                                 const std::u16string& comment)
{
    std::vector<std::u16string> lines;
    lines.push_back(u"QZ Talvo9 Error Buffer");
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString moment = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                           locale.toString(now.time(), QLocale::LongFormat);
    lines.push_back(LabelLine(DiskText(211, false) + u":", moment.toStdU16String()));
    lines.push_back(LabelLine(DiskText(430, false), familyText.empty() ? kNone : familyText));
    if (DeviceIdentified) {
        char logic[32];
        // The second revision number is multiplied by ten, so 1 and 5 give " / L1.50".
        std::snprintf(logic, sizeof logic, " / L%d.%02d", int(DeviceHwRevision[0]), int(DeviceHwRevision[1]) * 10);
        lines.push_back(LabelLine(DiskText(346, false), AnsiToWide(ControlUnitIdNumbers[0]) + u" / " +
                                                            AnsiToWide(ControlUnitIdNumbers[1]) + u" / " +
                                                            AnsiToWide(DeviceName) + Utf8ToUtf16(logic)));
        lines.push_back(LabelLine(DiskText(347, false),
                                  AnsiToWide(ScannerIdNumbers[0]) + u" / " + AnsiToWide(ScannerIdNumbers[1]) + u" "));
    } else {
        lines.push_back(LabelLine(DiskText(346, false), kNone));
        lines.push_back(LabelLine(DiskText(347, false), kNone));
    }
    lines.push_back(LabelLine(DiskText(301, false) + u":", GetIoModuleText(uint8_t(IoModuleFlags))));
    lines.push_back(LabelLine(DiskText(92, false), FormatVersion(DeviceFirmwareVersion)));
    lines.push_back(LabelLine(DiskText(300, false), FormatVersion(DeviceLoaderVersion)));
    lines.push_back(u"");
    lines.push_back(LabelLine(DiskText(415, false), comment));
    lines.push_back(u"");
    // Leaves out the empty row shown for an empty buffer: min(2, 0 + 0 + 1) = 1, the headings
    // alone. With three entries and one power-on row it is 5.
    const int rows = std::min(GridRowCount(grid), ErrorBuffer.Count + PowerOnRows + 1);
    for (int r = 0; r < rows; ++r) {
        std::u16string line;
        for (int c = 0; c < kErrorBufferColumns; ++c) {
            // The grid never receives a text for its corner, so the caption comes straight from
            // the text table.
            const QString cell = r == 0 && c == 0 ? QString::fromUtf16(GetDiskText(438, false)) : GridCell(grid, c, r);
            if (c) line += u' ';
            line += Padded(cell.toStdU16String(), size_t(kFileWidths[c]));
        }
        lines.push_back(line);
    }
    std::string text;
    // Converted to UTF-8 only after padding, so the column widths count UTF-16 units and not
    // bytes.
    for (const std::u16string& line : lines) text += Utf16ToUtf8(line) + "\r\n";
    return text;
}

void SaveErrorBuffer(TDlg_ManualX* form)
{
    std::u16string comment;
    // Cancelling the comment does not cancel the save; the file is then written with an empty
    // comment.
    if (!GetPrompts().InputText(DiskText(415, true), u"", comment)) comment.clear();
    FileDialogRequest request;
    request.folder = AppFolder + "Diagnostic";
    request.filter = u"ErrorTrace (*.TXT)";
    request.defaultExtension = "TXT";
    std::string path;
    // Cancelling the file dialog ends the save without a message.
    if (!GetPrompts().SaveFileName(request, path)) return;
    bool saved = false;
    // A path that ends in a separator names no file; nothing is written and the error message
    // below appears.
    if (!QFileInfo(QString::fromStdString(path)).fileName().isEmpty()) {
        // The family text of the device, or none when it cannot be read.
        uint8_t block[59] = {};
        ErrorInfo quiet{};
        std::u16string family;
        if (ReadInfoBlock(0, block, &quiet)) {
            const char* text = reinterpret_cast<const char*>(block + 17);
            // The text takes the last 42 bytes of the block (17 + 42 = 59). The bounded length
            // keeps the read inside the block when no terminator is present.
            family = AnsiToWide(std::string(text, strnlen(text, 42)));
        }
        const std::string content = BuildErrorBufferFile(form->STG_ErrorBuf, family, comment);
        saved = qzplatform::WriteFileAtomically(path, content.data(), content.size());
    }
    if (saved)
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(414, false), MsgButtons::Ok);
    else
        ShowErrorEx(40, KIND_ERROR, ERR_HOST, 0, 0, 0);
}
