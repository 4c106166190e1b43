/*
 * Reads and writes the 16-byte name field so that a name takes at most 15 bytes, even when no NUL
 * ends it.
 */
#include "scanner/ScannerParamSet.h"

#include <algorithm>
#include <cstring>

std::string ScannerParamSet::Name() const
{
    const auto* p = reinterpret_cast<const char*>(bytes);
    return std::string(p, strnlen(p, kScannerNameBytes - 1));
}

void ScannerParamSet::SetName(const std::string& name)
{
    std::memset(bytes, 0, kScannerNameBytes);
    std::memcpy(bytes, name.data(), std::min(name.size(), kScannerNameBytes - 1));
}
