#include "config/FamilyState.h"

// The family and version values themselves belong to the device link.

void CheckFileVersionCompatibility(uint32_t fileVersion)
{
    if ((ProgramParamVersion & 0xFFFFu) < fileVersion) VersionFlags |= VERSION_DATA_NEWER;
    VersionFlags |= VERSION_COMPARED;
}
