#pragma once
// The list of scanner heads: offline from SCANNER.LST in the program folder, online from the
// names of the connected device's parameter sets. Either way the standard types come first
// (their position is their scanner code) and the two user sets follow.
#include <cstddef>
#include <string>
#include <vector>

#include "texts/ErrorInfo.h"

// The most SCANNER.LST may hold: far more than 128 lines of 99 characters and their comments. A
// larger file, and anything but a regular file, is reported as a list that cannot be read.
constexpr size_t kScannerListMaxBytes = size_t(4) << 20;

// Builds `list` by the current data source (a file: offline; otherwise online), with
// ScannerTypeCount and ScannerFlags. 1 when the list holds five or more standard types;
// otherwise 0, and the user has been told why. The error's code is set to 0; failures are
// shown, not returned.
int BuildScannerList(std::vector<std::u16string>& list, ErrorInfo* error);

// Refreshes AutoDetectText from the device's set 0; the list stays as it is.
void ReadAutoDetectName();
