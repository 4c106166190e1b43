/*
 * Reads who the device is into global variables and turns parts of that into texts.
 * ReadDeviceIdentity asks for the firmware block first and the loader block last and returns 0 if
 * either fails; a failure of the reads between them does not end it. DeviceIdentityKey joins the
 * results only while DeviceIdentityComplete is set. The family can also be asked for alone,
 * through ReadDeviceFamily, which updates the family flags, or GetDeviceFamilyCode, which does not
 * touch them.
 */
#include "link/DeviceIdentity.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "link/DeviceCommands.h"
#include "link/DeviceMessage.h"

DeviceVersionRecord DeviceFirmwareVersion;
uint32_t DeviceArticleCode = 0;
uint16_t DeviceHwCode = 0;
uint8_t TpsModulePresent = 0;
uint8_t TpsModuleInfo[kTpsModuleInfoSize] = {};
DeviceVersionRecord DeviceLoaderVersion;
uint8_t DeviceHwRevision[2] = {};
std::string DeviceName;
std::string ControlUnitIdNumbers[2];
std::string ScannerIdNumbers[2];
uint8_t DeviceTypeByte = 0;
int FamilyFlag10 = 1;
int FamilyFlag30 = 0;
int FamilyFlag40 = 0;
int DeviceIdentified = 0;
int DeviceIdentityComplete = 0;
int ResultToggleSupported = 0;

namespace {

const char* const kNotReported = "-----";

using qzplatform::GetU16;
using qzplatform::GetU32;

int RequestBlock(uint8_t block, uint8_t answer[kDeviceMessageSize], ErrorInfo* error)
{
    // ReadDeviceIdentity uses one buffer for all its blocks, so zeroing keeps bytes of an earlier
    // answer from showing through a shorter one.
    std::memset(answer, 0, kDeviceMessageSize);
    DeviceMessage request = MakeRequest(0x2A, 1);
    request[4] = block;
    return SendRequest(request, answer, error);
}

// A device text from a fixed field: up to the first zero byte, at most the field's length.
std::string FieldText(const uint8_t* p, size_t field)
{
    size_t n = 0;
    while (n < field && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string FormatArticle(uint32_t value)
{
    char text[kIdNumberLength + 1];
    std::snprintf(text, sizeof text, "%07d", int32_t(value));
    return text;
}

std::string FormatIdNumber(uint32_t value)
{
    char text[kIdNumberLength + 1];
    // The last three digits go behind the point: 12345678 gives "0012345.678".
    std::snprintf(text, sizeof text, "%07u.%03u", value / 1000u, value % 1000u);
    return text;
}

bool AtLeast(const DeviceVersionRecord& v, uint8_t major, uint8_t minor, uint8_t patch)
{
    // The first part that differs decides: 1.16.0 passes a test for 1.15.13 by its minor number,
    // while 1.15.12 gets as far as the patch and fails.
    if (v.major != major) return v.major > major;
    if (v.minor != minor) return v.minor > minor;
    return v.patch >= patch;
}

}  // namespace

int ReadDeviceFamily(ErrorInfo* error)
{
    uint8_t value[4] = {};
    // On failure the family flags stay as they were and 16 is returned, so a caller must look at
    // the error to tell this from a type byte of 16 that was read.
    if (!ReadDeviceParameter(28, 4, value, error)) return kDefaultDeviceTypeByte;
    const uint8_t nibble = value[0] & 0xF0;
    FamilyFlag10 = nibble == 0x10 ? 1 : 0;
    if (!FamilyFlag10) {
        FamilyFlag30 = nibble == 0x30 ? 1 : 0;
        FamilyFlag40 = nibble == 0x40 ? 1 : 0;
    }
    return value[0];
}

int GetDeviceFamilyCode(int* code)
{
    // The error stays local: on failure the caller sees only the result 0 and the code 1, which a
    // high nibble of 0x10 gives as well.
    ErrorInfo error{};
    uint8_t value[4] = {};
    *code = 1;
    if (!ReadDeviceParameter(28, 4, value, &error)) return 0;
    switch (value[0] & 0xF0) {
    case 0x20: *code = 0; break;
    case 0x30: *code = 2; break;
    case 0x40: *code = 4; break;
    default: *code = 1; break;
    }
    return 1;
}

int ReadDeviceIdentity(ErrorInfo* error)
{
    uint8_t a[kDeviceMessageSize];
    // Cleared before the first request, so that an early return leaves DeviceIdentityKey empty
    // instead of describing the device read before.
    DeviceIdentityComplete = 0;

    // Firmware.
    if (!RequestBlock(2, a, error)) return 0;
    DeviceFirmwareVersion.major = a[5];
    DeviceFirmwareVersion.minor = a[6];
    DeviceFirmwareVersion.patch = a[7];
    DeviceFirmwareVersion.build = GetU16(a + 8);
    DeviceFirmwareVersion.day = a[10];
    DeviceFirmwareVersion.month = a[11];
    DeviceFirmwareVersion.year = GetU16(a + 12);
    DeviceHwRevision[0] = a[17];
    DeviceHwRevision[1] = a[18];
    DeviceArticleCode = a[3] >= 18 ? GetU32(a + 19) : kDefaultArticleCode;

    // Hardware code.
    const bool hwCodeRead = RequestBlock(15, a, error) != 0;
    DeviceHwCode = hwCodeRead ? GetU16(a + 5) : kUnknownHwCode;

    // Device name.
    DeviceName = RequestBlock(19, a, error) ? FieldText(a + 7, kDeviceNameLength) : kNotReported;

    // Family, then the PROFINET module.
    TpsModulePresent = 0;
    ErrorInfo familyError = *error;
    const int typeByte = ReadDeviceFamily(&familyError);
    const bool familyRead = familyError.code == 0;
    *error = familyError;
    DeviceTypeByte = uint8_t(typeByte);
    if (familyRead && RequestBlock(30, a, error)) {
        std::memcpy(TpsModuleInfo, a + 5, kTpsModuleInfoSize);
        // The low half of the type byte decides: 0x34 counts as having the module, 0x30 does not,
        // although the block's content is kept for both.
        if ((DeviceTypeByte & 0x0F) == 4) TpsModulePresent = 1;
    }

    // Identification numbers of control unit and scanner.
    std::string* const texts[4] = {&ControlUnitIdNumbers[0], &ControlUnitIdNumbers[1], &ScannerIdNumbers[0],
                                   &ScannerIdNumbers[1]};
    int idNumbersRead = 0;
    for (int k = 0; k < 4; ++k) {
        uint8_t value[4] = {};
        if (!ReadDeviceParameter(uint16_t(75 + k), 4, value, error)) {
            // Codes 6 and 7 turn all four texts into dashes, those just read included, and the
            // error is dropped. After any failure fewer than four numbers are counted, so the
            // identity stays incomplete.
            if (error->code == 6 || error->code == 7) {
                error->code = 0;
                for (std::string* t : texts) *t = kNotReported;
            }
            break;
        }
        const uint32_t v = GetU32(value);
        *texts[k] = (k % 2 == 0) ? FormatArticle(v) : FormatIdNumber(v);
        ++idNumbersRead;
    }
    DeviceIdentityComplete = hwCodeRead && idNumbersRead == 4 ? 1 : 0;

    // Trace data in the status record.
    ResultToggleSupported = AtLeast(DeviceFirmwareVersion, 1, 15, 13) ? 1 : 0;

    // Boot loader.
    if (!RequestBlock(5, a, error)) return 0;
    DeviceLoaderVersion = DeviceVersionRecord{};
    DeviceLoaderVersion.major = a[5];
    DeviceLoaderVersion.minor = a[6];
    DeviceLoaderVersion.patch = a[7];
    DeviceLoaderVersion.day = a[10];
    DeviceLoaderVersion.month = a[11];
    DeviceLoaderVersion.year = GetU16(a + 12);
    // Bytes 8 and 9, which hold the build in the firmware block, are not taken over from the
    // loader's.
    DeviceLoaderVersion.build = 0;

    DeviceIdentified = 1;
    return 1;
}

std::string DeviceIdentityKey()
{
    if (!DeviceIdentityComplete) return {};
    std::string key = std::to_string(DeviceArticleCode) + "/" + std::to_string(DeviceHwCode);
    for (const std::string* text :
         {&ControlUnitIdNumbers[0], &ControlUnitIdNumbers[1], &ScannerIdNumbers[0], &ScannerIdNumbers[1]})
        key += "/" + *text;
    return key;
}

std::u16string FormatVersion(const DeviceVersionRecord& r)
{
    char text[64];
    if (r.patch != 0)
        std::snprintf(text, sizeof text, "V%02d.%02d.%02d.%03d %02d.%02d.%4d", r.major, r.minor, r.patch, r.build,
                      r.day, r.month, r.year);
    else
        std::snprintf(text, sizeof text, "V%02d.%02d %02d.%02d.%4d", r.major, r.minor, r.day, r.month, r.year);
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(char16_t(uint8_t(*p)));
    return out;
}
