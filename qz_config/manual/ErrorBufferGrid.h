#pragma once
// The grid of the error-buffer page (STG_ErrorBuf) and the error-buffer text file.
#include <string>

class QTableWidget;
class TDlg_ManualX;

// Column widths, headings and the first empty row; the entry count becomes 0.
void InitErrorBufferGrid(TDlg_ManualX* form, QTableWidget* grid);
void SetErrorBufferHeadings(QTableWidget* grid);
// Only the heading row remains.
void ClearErrorBufferGrid(QTableWidget* grid);
// Empties columns 1 to 10 of a row.
void ClearErrorBufferRow(QTableWidget* grid, int row);
// Shows ErrorBuffer: a "PowerOn" row above each entry with the power-on mark, the last row
// scrolled into view; sets PowerOnRows.
void FillErrorBufferGrid(QTableWidget* grid);

// The text of the error-buffer file: the header (device, moment, comment) and the grid as a
// table of fixed-width columns, CR LF line ends. `familyText` is the device's family text,
// or empty when it could not be read.
std::string BuildErrorBufferFile(const QTableWidget* grid, const std::u16string& familyText,
                                 const std::u16string& comment);
// Asks for the comment and the file and writes it; reports success or failure itself.
void SaveErrorBuffer(TDlg_ManualX* form);
