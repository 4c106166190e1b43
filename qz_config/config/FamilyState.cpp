/*
 * Defines the family flags and version words with their start values, and records in VersionFlags
 * how a file's version compares with the program's.
 */
#include "config/FamilyState.h"

int FamilyFlag10 = 0;
int FamilyFlag30 = 0;
int FamilyFlag40 = 0;
uint8_t DeviceTypeByte = 0;

uint32_t ProgramParamVersion = 0x32333443;  // GetProgramParamVersion(); set again at start
uint32_t DeviceParamVersion = 0;
int VersionFlags = 0;
std::string DeviceName;

void CheckFileVersionCompatibility(uint32_t fileVersion)
{
    // With the start value the comparison is against 0x3443, so a file word of 0x3444 counts as
    // newer.
    if ((ProgramParamVersion & 0xFFFFu) < fileVersion) VersionFlags |= VERSION_DATA_NEWER;
    VersionFlags |= VERSION_COMPARED;
}
