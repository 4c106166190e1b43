#pragma once
// The bit grids of the Profibus and DeviceNet pages of manual mode: one row per fieldbus value
// as "1"/"0" cells (most significant bit first) and its hexadecimal value, the text of each
// bit as its tooltip, and reserved bits painted light grey by position.
#include <array>
#include <cstddef>
#include <cstdint>

#include <QString>

class QTableWidget;

// Which grid a routine serves: bit 0 the direction (0 device to control, 1 control to
// device), bits 1-2 the DeviceNet protocol (0 standard, 1 short, 2 Okuma), bit 3 Profibus.
enum BitGridKind : int {
    BGK_DN_IN = 0,
    BGK_DN_OUT = 1,
    BGK_SHORT_P = 2,
    BGK_SHORT_C = 3,
    BGK_OKUMA_P = 4,
    BGK_OKUMA_C = 5,
    BGK_PB_IN = 8,
    BGK_PB_OUT = 9,
};

// The bits' DISK_TXT numbers, [direction][row - 1][column - 1]; -1 a reserved bit.
template <size_t Rows, size_t Bits>
using BitTextTable = std::array<std::array<std::array<int32_t, Bits>, Rows>, 2>;
extern const BitTextTable<3, 32> DeviceNetBitTextIds;
extern const BitTextTable<1, 8> ShortProtBitTextIds;  // one row per direction
extern const BitTextTable<2, 8> OkumaProtBitTextIds;
extern const BitTextTable<3, 16> ProfibusBitTextIds;

// Colour of a reserved bit.
constexpr unsigned kReservedBitColour = 0xE0E0E0;

// Whether cell (column, row) of a grid of `kind` is a bit cell, and its text id.
bool FieldbusBitCell(int kind, int column, int row, int32_t* textId);

// Layouts: headings, row captions, column widths, row heights, grey reserved cells, tooltips.
void InitProfibusGrid(QTableWidget* grid, int isInput);
void InitDeviceNetGrid(QTableWidget* grid, int isInput);
void InitShortProtGrid(QTableWidget* grid, int isProduced);
void InitOkumaProtGrid(QTableWidget* grid, int isProduced);

// Row operations.
void ShowProfibusWordRow(QTableWidget* grid, uint16_t value, uint16_t row);
void ShowBitRow32(QTableWidget* grid, uint32_t value, uint16_t row, uint16_t bitCount);
void ShowBitRow8(QTableWidget* grid, uint8_t value, uint16_t row, uint16_t bitCount);
void ClearBitRow32(QTableWidget* grid, uint16_t row);
void ClearBitRow8(QTableWidget* grid, uint16_t row);

uint16_t SwapWord(uint16_t value, int bigEndian);
uint32_t SwapDword(uint32_t value, int bigEndian);

// The tooltip of the bit under (x, y) of the grid's viewport: the grid's hint becomes the
// bit's text ("Reserved" for a reserved bit) when the bit has another text id than the hint
// holds; a tooltip shown is withdrawn over other cells and when the mouse enters another cell.
void ShowFieldbusBitHint(int kind, QTableWidget* grid, int x, int y);
// The grid's current bit hint (what a tooltip shows over a bit cell).
QString FieldbusBitHint(const QTableWidget* grid);
// Resets the hint state of every grid kind (program start; tests).
void ResetFieldbusHints();
