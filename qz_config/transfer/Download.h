#pragma once
// Working state of one download of CurrentImage into the device, shared by its steps and
// its checks.
#include <cstdint>

#include "texts/ErrorInfo.h"

struct DownloadSession {
    ErrorInfo* err;
    int allFunctions;
    int headerOnly;
    int16_t headerParamCount = 71;  // the checks may lower it for a device with fewer settings
    uint16_t functionCount = 512;   // from the family that the download reads itself
    int clusterMemberCount = 0;
    ErrorInfo keptRefusal{};  // a refused header value that differs from the saved one
    int32_t keptRefusalIndex = -1;
    bool cancelled = false;  // the user cancelled at the compatibility warning
};

// Checks 1 and 2: family against the configuration's variant, and the parameter version.
void CheckDeviceFamilyAndVersion(DownloadSession& s);
// Checks 3 to 6, after the identification: old device, record format, header settings, and
// the warning with Ignore and Cancel.
void CheckDeviceCompatibility(DownloadSession& s);
