#pragma once
// Family and version state that the configuration code reads and writes. The device link
// keeps it and sets it from the device; this header gathers what the configuration needs.
#include <cstdint>

#include "link/DeviceIdentity.h"
#include "link/VersionCheck.h"

// The file side of the version comparison: the file's version word taken whole against
// the low 16 bits of ProgramParamVersion. Sets VF_DATA_NEWER when the file is newer,
// and VF_COMPARED; clears nothing.
inline void CheckFileVersionCompatibility(uint32_t fileVersion) { CheckVersionCompatibility(fileVersion, 0); }
