#pragma once
// Family and version state of the connected device (or of the configuration being edited),
// as the device link keeps it. Only the values that the configuration code reads and
// writes are here, as plain data; the device link sets them from the device.
#include <cstdint>
#include <string>

// Family of the device: 0x10 is the small model with four functions, 0x30 cannot be
// uploaded, 0x40 offers fewer modes; all three 0 means the standard device (0x20).
extern int FamilyFlag10;
extern int FamilyFlag30;
extern int FamilyFlag40;
extern uint8_t DeviceTypeByte;  // low byte of device parameter 28; 16 when unread

// Parameter versions and the outcome of their comparisons.
extern uint32_t ProgramParamVersion;  // the program's own, set at start
extern uint32_t DeviceParamVersion;   // device parameter 66 of the connected device
extern int VersionFlags;
extern std::string DeviceName;        // Windows-1252, at most 16 characters

// Bits of VersionFlags.
enum : int {
    VERSION_DATA_NEWER = 0x01,        // PC side: the data is newer than the program
    VERSION_CONTENT_DROPPED = 0x02,   // PC side: newer content that the program does not take over
    VERSION_DEVICE_OLDER = 0x04,
    VERSION_DOWNLOAD_REFUSED = 0x08,
    VERSION_COMPARED = 0x10,
    VERSION_DEVICE_VALID = 0x20,
};

// The file side of the version comparison: the file's version word taken whole against
// the low 16 bits of ProgramParamVersion. Sets VERSION_DATA_NEWER when the file is newer,
// and VERSION_COMPARED; clears nothing.
void CheckFileVersionCompatibility(uint32_t fileVersion);
