#pragma once
// Parameter versions of program, device and files, and the version tests by firmware version.
#include <cstdint>
#include <string>

#include "texts/ErrorInfo.h"

constexpr uint32_t DefaultParamVersion = 0x2A2F3424;  // every device without parameter 66

// VersionFlags bits.
enum : int {
    VF_DATA_NEWER = 0x01,        // PC side: the data is newer than the program
    VF_CONTENT_DROPPED = 0x02,   // PC side: newer data with content the program does not take over
    VF_DEVICE_OLDER = 0x04,      // device side: the device is older than the program
    VF_DOWNLOAD_REFUSED = 0x08,  // device side: a download failed its checks or was refused
    VF_COMPARED = 0x10,          // PC side: a comparison has been made
    VF_DEVICE_VALID = 0x20,      // device side: compared with a device online in its firmware
};

extern uint32_t ProgramParamVersion;  // 0x32333443
extern uint32_t DeviceParamVersion;
extern uint16_t ExtraHeaderParamCount;
extern int VersionFlags;

void CheckVersionCompatibility(uint32_t version, int deviceSide);
// Reads device parameter 66 into *version; a device that reports 41 header settings is taken
// as one with 43. 0 with the failure in *error (and *version unchanged) when it cannot be read.
int ReadParamVersionOfDevice(uint32_t* version, ErrorInfo* error);
void ReadDeviceVersion(int online);
int DeviceVersionAtLeast(uint8_t major, uint8_t minor, uint8_t patch);
int DeviceVersionAtLeast4(uint8_t major, uint8_t minor, uint8_t patch, uint32_t build);
int CompareVersion3(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t b1, uint8_t b2, uint8_t b3);

// The STAT_TXT number that explains one side's state (device side: deviceSide != 0).
int CompatibilityTextNumber(int deviceSide);
// Its text (needs the language texts).
std::u16string GetCompatibilityText(int deviceSide);
