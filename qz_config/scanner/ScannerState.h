#pragma once
// The scanner list that the settings dialog offers: the standard scanner types first, then the
// two user sets. Filled by the scanner list builder before the dialog opens.
#include <cstdint>
#include <string>

constexpr int kScannerFlagEntries = 50;
constexpr int32_t SCANNER_FLAG_LINEAR = 0x01;

// Standard scanner types in the list (the two user sets follow them).
extern uint16_t ScannerTypeCount;
// One entry per list position; bit 0: linear scanner head.
extern int32_t ScannerFlags[kScannerFlagEntries];
// Shown for scanner code 0 (Windows-1252, at most 16 characters): online the name of the
// device's set 0 followed by "*" (or "ErrorAutoDetect"), offline "WZ_AutoDetect".
extern std::string AutoDetectText;

// List position -> scanner code: below ScannerTypeCount the position itself, beyond it the user
// sets from 128 (16-bit arithmetic, so no selection, -1, gives 65535).
uint16_t ScannerIndexToCode(int32_t index);
// Scanner code -> list position: with bit 7 set the user set (code & 0x7F) behind the
// standard types, otherwise the code itself. No range check.
int32_t ScannerCodeToIndex(uint16_t code);
// The flag word at a list position; 0 outside the table.
int32_t ScannerFlagAt(int32_t index);
// Whether the list entry at `index` is a linear head. A position outside the table (no
// selection among them) counts as no scanner: not linear.
bool ScannerIsLinear(int32_t index);
