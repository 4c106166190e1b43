#include "scanner/ScannerState.h"

uint16_t ScannerTypeCount = 0;
int32_t ScannerFlags[kScannerFlagEntries] = {};
std::string DetectedScannerName;

uint16_t ScannerIndexToCode(int32_t index)
{
    if (index < int32_t(ScannerTypeCount)) return static_cast<uint16_t>(index);
    return static_cast<uint16_t>(index - int32_t(ScannerTypeCount) + 128);
}

bool ScannerIsLinear(int32_t index)
{
    if (index < 0 || index >= kScannerFlagEntries) return false;
    return (ScannerFlags[index] & SCANNER_FLAG_LINEAR) != 0;
}
