/*
 * Converts between list positions and scanner codes on the basis of ScannerTypeCount: with 5
 * standard types, position 6 gives code 129 and code 129 gives position 6.
 */
#include "scanner/ScannerState.h"

uint16_t ScannerTypeCount = 0;
int32_t ScannerFlags[kScannerFlagEntries] = {};
std::string AutoDetectText;

uint16_t ScannerIndexToCode(int32_t index)
{
    if (index < int32_t(ScannerTypeCount)) return static_cast<uint16_t>(index);
    return static_cast<uint16_t>(index - int32_t(ScannerTypeCount) + 128);
}

int32_t ScannerCodeToIndex(uint16_t code)
{
    // Code 65535 (no selection) has bit 7 set too, so it comes back as ScannerTypeCount + 127, not
    // as -1.
    if (code & 0x80) return int32_t(ScannerTypeCount) + (code & 0x7F);
    return code;
}

int32_t ScannerFlagAt(int32_t index)
{
    if (index < 0 || index >= kScannerFlagEntries) return 0;
    return ScannerFlags[index];
}

bool ScannerIsLinear(int32_t index) { return (ScannerFlagAt(index) & SCANNER_FLAG_LINEAR) != 0; }
