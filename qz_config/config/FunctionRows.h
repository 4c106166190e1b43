#pragma once
// The function list: one row of 20 text cells per function in use in CurrentImage, in
// ascending function number, formatted once when the image changes and then copied by
// the grids and the print-out.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int FUNCTION_ROW_CELLS = 20;
using FunctionRow = std::array<std::u16string, FUNCTION_ROW_CELLS>;

extern std::vector<std::unique_ptr<FunctionRow>> FunctionRows;  // owns its rows
extern int32_t FunctionRowIndex[512];                           // row of each function, -1 when not in use
extern std::unique_ptr<FunctionRow> LastBuiltRow;               // handed over by BuildFunctionRow

// Role names of the four positions of a cluster (function number mod 4).
extern const char16_t* const ClusterRoleNames[4];

// DISK_TXT numbers of the column headings, by column.
extern const int16_t FunctionGridHeaderIds[FUNCTION_ROW_CELLS];
// DISK_TXT numbers of the output-function texts of the rows, by code 0 to 14 (first "&" removed).
extern const int16_t OutputFunctionTextIds[15];
// DISK_TXT numbers of the output-function item lists, by code 0 to 14.
extern const int16_t OutputFunctionItemIds[15];

// Formats record n of CurrentImage (used or not) into LastBuiltRow.
void BuildFunctionRow(uint16_t functionNumber);
// Rebuilds FunctionRows and FunctionRowIndex from CurrentImage.
void RebuildFunctionRows();
// Replaces the row of one function in use in place; nothing for a function without a row.
void RefreshFunctionRow(uint16_t functionNumber);
// The function number shown in row rowIndex; -1 for a row index beyond the list.
int GetRowFunctionNumber(int rowIndex);

// The text of an output-function code (first "&" removed), in the shared TextBuffer.
const char16_t* GetOutputFunctionText(int32_t code);
// The DISK_TXT text of a mode code as the rows show it (first "&" kept); text 144 for a code
// the list of modes does not know.
std::u16string ModeText(int32_t mode);
// The cell text of an area limit: a special code's text or the value in hundredths, then
// " rel" or " abs" by bit 0 of flags. Writes `buffer` and returns it.
std::u16string& FormatAreaLimit(uint8_t flags, int32_t value, std::u16string& buffer);

// Numbers as the cells print them: "." as decimal point whatever the locale, at least
// `width` characters (right-aligned), `decimals` decimals.
std::u16string FormatFixed(double value, int width, int decimals);
std::u16string FormatInt(const char* format, int32_t value);  // a C integer format
