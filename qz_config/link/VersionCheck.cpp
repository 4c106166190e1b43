/*
 * Keeps the parameter versions of program and device and condenses their comparison into
 * VersionFlags, from which CompatibilityTextNumber picks a message number. ReadDeviceVersion
 * drives the device side: it reads parameter 66, then the identity, then compares, in that order
 * because equal parameter versions are decided by the firmware version. The version helpers
 * compare field by field, and the first unequal field decides.
 */
#include "link/VersionCheck.h"

#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"

uint32_t ProgramParamVersion = 0x32333443;
uint32_t DeviceParamVersion = 0;
uint16_t ExtraHeaderParamCount = 0;
int VersionFlags = 0;

void CheckVersionCompatibility(uint32_t version, int deviceSide)
{
    const uint32_t p = ProgramParamVersion;
    if (deviceSide) {
        if (p < version) {
            VersionFlags = (VersionFlags | VF_DATA_NEWER) & ~VF_DEVICE_OLDER;
        } else if (p > version) {
            VersionFlags = (VersionFlags | VF_DEVICE_OLDER) & ~VF_DATA_NEWER;
        } else if (DeviceIdentified == 1 && DeviceVersionAtLeast(1, 14, 20) == 0) {
            // Equal parameter versions are not enough: identified firmware below 1.14.20 still
            // counts as older.
            VersionFlags = (VersionFlags | VF_DEVICE_OLDER) & ~VF_DATA_NEWER;
        } else {
            VersionFlags &= ~VF_DEVICE_OLDER;
        }
        VersionFlags |= VF_DEVICE_VALID | VF_COMPARED;
    } else {
        // Only the low half of the program's version takes part: 0x32333443 gives 0x3443, so
        // 0x3444 is newer and 0x3443 is not.
        if ((p & 0xFFFF) < version) VersionFlags |= VF_DATA_NEWER;
        VersionFlags |= VF_COMPARED;
    }
}

int ReadParamVersionOfDevice(uint32_t* version, ErrorInfo* error)
{
    uint8_t value[4] = {};
    if (!ReadDeviceParameter(66, 4, value, error)) return 0;
    uint32_t v = uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 | uint32_t(value[3]) << 24;
    if ((v & 0xFF) == 0x29) v = (v & ~0xFFu) | 0x2B;
    *version = v;
    return 1;
}

void ReadDeviceVersion(int online)
{
    if (online == 0 || MainFlags.BootState != 0) {
        VersionFlags &= ~VF_DEVICE_VALID;
        DeviceIdentityComplete = 0;  // the device gone or restarting: who answers next is read anew
    } else {
        ErrorInfo error{};
        if (ReadParamVersionOfDevice(&DeviceParamVersion, &error)) {
            ReadDeviceIdentity(&error);
            if (MainWindowHooks.SetTpsUpdateEnabled)
                MainWindowHooks.SetTpsUpdateEnabled(DeviceIdentified == 1 && TpsModulePresent == 1);
        } else {
            // The comparison below still runs on this fallback; against 0x32333443 it marks the
            // device as older.
            DeviceParamVersion = DefaultParamVersion;
            DeviceIdentityComplete = 0;  // its identity is not read: not known
        }
        ExtraHeaderParamCount = 4;
        CheckVersionCompatibility(DeviceParamVersion, 1);
    }
    StatusRefreshRequest = 1;
}

int DeviceVersionAtLeast(uint8_t major, uint8_t minor, uint8_t patch)
{
    // An unidentified device fails every minimum, so 0 can also mean unknown.
    if (!DeviceIdentified) return 0;
    const DeviceVersionRecord& f = DeviceFirmwareVersion;
    if (f.major != major) return f.major > major ? 1 : 0;
    // 1.15.0 passes a minimum of 1.14.20: the minor number decides and the patch is not looked at.
    if (f.minor != minor) return f.minor > minor ? 1 : 0;
    return f.patch >= patch ? 1 : 0;
}

int DeviceVersionAtLeast4(uint8_t major, uint8_t minor, uint8_t patch, uint32_t build)
{
    if (!DeviceIdentified) return 0;
    const DeviceVersionRecord& f = DeviceFirmwareVersion;
    if (f.major != major) return f.major > major ? 1 : 0;
    if (f.minor != minor) return f.minor > minor ? 1 : 0;
    if (f.patch != patch) return f.patch > patch ? 1 : 0;
    return uint32_t(f.build) >= build ? 1 : 0;
}

// Negative, zero or positive like strcmp: 1.14.20 against 1.15.0 gives -1.
int CompareVersion3(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t b1, uint8_t b2, uint8_t b3)
{
    if (a1 != b1) return int(a1) - int(b1);
    if (a2 != b2) return int(a2) - int(b2);
    return int(a3) - int(b3);
}

int CompatibilityTextNumber(int deviceSide)
{
    if (deviceSide) {
        if (!(VersionFlags & VF_DEVICE_VALID)) return 58;
        // Without VF_DEVICE_OLDER the answer is 15, even when VF_DOWNLOAD_REFUSED is set.
        if (!(VersionFlags & VF_DEVICE_OLDER)) return 15;
        if (!(VersionFlags & VF_DOWNLOAD_REFUSED)) return 16;
        return 17;
    }
    if (!(VersionFlags & VF_COMPARED)) return 59;
    if (!(VersionFlags & VF_DATA_NEWER)) return 19;
    if (!(VersionFlags & VF_CONTENT_DROPPED)) return 20;
    return 21;
}
