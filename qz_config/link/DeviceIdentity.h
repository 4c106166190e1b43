#pragma once
// Who the connected device is: program versions, identity texts, family.
#include <cstdint>
#include <string>

#include "texts/ErrorInfo.h"

struct DeviceVersionRecord {
    uint8_t day = 0;
    uint8_t month = 0;
    uint16_t year = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t patch = 0;
    uint16_t build = 0;
};

constexpr uint32_t kDefaultArticleCode = 5300619;
constexpr uint16_t kUnknownHwCode = 0xFFFF;
constexpr uint8_t kDefaultDeviceTypeByte = 16;
constexpr size_t kDeviceNameLength = 16;
constexpr size_t kIdNumberLength = 31;
constexpr size_t kTpsModuleInfoSize = 50;

extern DeviceVersionRecord DeviceFirmwareVersion;
extern uint32_t DeviceArticleCode;
extern uint16_t DeviceHwCode;
extern uint8_t TpsModulePresent;
extern uint8_t TpsModuleInfo[kTpsModuleInfoSize];
extern DeviceVersionRecord DeviceLoaderVersion;
extern uint8_t DeviceHwRevision[2];          // logic version: major, minor in tenths
extern std::string DeviceName;               // Windows-1252, at most 16 characters
extern std::string ControlUnitIdNumbers[2];  // at most 31 characters each
extern std::string ScannerIdNumbers[2];
extern uint8_t DeviceTypeByte;
extern int FamilyFlag10;
extern int FamilyFlag30;
extern int FamilyFlag40;
extern int DeviceIdentified;
// 1 when the last identity read made out every part of DeviceIdentityKey.
extern int DeviceIdentityComplete;
extern int ResultToggleSupported;  // firmware 1.15.13 or later: trace data in the status record

int ReadDeviceIdentity(ErrorInfo* error);
// The device as the last identity read made it out (article, hardware, identification numbers
// of control unit and scanner): two devices with different keys are different devices. Empty
// when that read failed in any of them, or the identity was forgotten since: who the device is,
// is then not known.
std::string DeviceIdentityKey();
int ReadDeviceFamily(ErrorInfo* error);
int GetDeviceFamilyCode(int* code);
std::u16string FormatVersion(const DeviceVersionRecord& record);
// DISK_TXT 101 / 424 or "--------" by the I/O-module flags (needs the language texts).
std::u16string GetIoModuleText(uint8_t flags);
