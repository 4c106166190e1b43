// The checks before a download writes anything into the device.
#include <array>

#include "transfer/Download.h"
#include "transfer/LinkAccess.h"
#include "transfer/PackedFunctionRecord.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"

namespace {

int RequiredVariant()
{
    if (FamilyFlag10) return VARIANT_SMALL_MODEL;
    if (FamilyFlag30) return VARIANT_FAMILY_30;
    if (FamilyFlag40) return VARIANT_FAMILY_40;
    return 0;
}

// Check 4: a device with an older function record format. 1 when it passes.
int CheckRecordFormat(DownloadSession& s)
{
    if (((DeviceParamVersion >> 8) & 0xFF) >= ((ProgramParamVersion >> 8) & 0xFF)) return 1;
    for (uint16_t n = 0; n < s.functionCount; ++n) {
        if (!CurrentImage.Functions[n].Used) continue;
        uint8_t packed[PACKED_FUNCTION_SIZE] = {};
        PackFunctionRecord(CurrentImage.Functions[n], packed);
        uint16_t detail = 0;
        CheckFunctionCompatibility(packed, &detail);
        SetErrorFields(s.err, 24, KIND_ERROR, ERR_HOST, 1);
        s.err->parameter = detail;
        ErrorEntryNumber = n;
        return 0;
    }
    return 1;
}

// Check 5: a device with fewer header settings. 1 when it passes.
int CheckHeaderSettings(DownloadSession& s)
{
    const uint8_t d = DeviceParamVersion & 0xFF;
    const uint8_t p = ProgramParamVersion & 0xFF;
    if (d >= p) return 1;
    s.headerParamCount = static_cast<int16_t>(d + 4);
    int32_t index = -1;
    FindUnsupportedHeaderParam(&index, d);
    ErrorParamIndex = index;
    if (index == -1 || index == 53) return 1;  // the DeviceNet MAC id is tolerated
    SetErrorFields(s.err, 24, KIND_WARNING, ERR_HOST, 0);
    return 0;
}

// Check 6: the user chooses between going on and giving up.
void AskIgnoreOrCancel(DownloadSession& s)
{
    VersionFlags |= VF_DOWNLOAD_REFUSED;
    CheckVersionCompatibility(DeviceParamVersion, 1);
    StatusRefreshRequest = 1;
    char16_t text[256] = {};
    ShowError(*s.err, text);
    const MsgResult answer = GetPrompts().MessageBox(MsgKind::Warning, u"", text, MsgButtons::IgnoreCancel);
    WaitPendingStatusAnswer();  // the main loop may have asked for its status meanwhile
    if (answer == MsgResult::Cancel) {
        GetProgressWindow().Hide();
        LongOperationActive = 0;
        s.cancelled = true;
        return;
    }
    s.err->code = 0;
    ErrorParamIndex = -1;
    ErrorEntryNumber = -1;
}

}  // namespace

void CheckDeviceFamilyAndVersion(DownloadSession& s)
{
    const int kept10 = FamilyFlag10, kept30 = FamilyFlag30, kept40 = FamilyFlag40;
    ReadDeviceFamily(s.err);
    if (s.err->code != 0) return;
    if ((CurrentImage.Header.Variant & 0x0F) != RequiredVariant()) {
        SetErrorFields(s.err, 13, KIND_ERROR, ERR_HOST, 0);
        FamilyFlag10 = kept10;
        FamilyFlag30 = kept30;
        FamilyFlag40 = kept40;
        return;
    }
    // The download covers the functions of the device it is talking to.
    s.functionCount = FamilyFlag10 ? 4 : 512;

    ReadParameterVersion(s.err);
}

void CheckDeviceCompatibility(DownloadSession& s)
{
    if (s.err->code != 0) return;
    if (DeviceParamVersion == DefaultParamVersion) {
        CheckImageForOldDevice(CurrentImage, s.headerOnly, s.err);
        if (s.err->code != 0) return;
    }
    int passed = s.headerOnly ? 1 : CheckRecordFormat(s);
    if (passed) passed = CheckHeaderSettings(s);
    if (!passed) AskIgnoreOrCancel(s);
}
