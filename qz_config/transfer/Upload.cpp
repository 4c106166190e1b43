// Reading the whole configuration of the connected device into CurrentImage.
#include <algorithm>
#include <cstring>

#include "config/ConfigState.h"
#include "ByteOrder.h"
#include "transfer/HeaderParams.h"
#include "transfer/LinkAccess.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"

using namespace qzplatform;

namespace {

constexpr uint8_t CMD_READ_FUNCTION = 0x24;
constexpr uint8_t ANSWER_NO_DATA = 0x40;
constexpr size_t FUNCTION_ANSWER_PAYLOAD = 54;  // number + packed record
constexpr size_t EXTRA_BYTES_AT = 58;
constexpr uint8_t PROFINET_NAME_BLOCK = 31;

void ReadStationName(ErrorInfo* err)
{
    uint8_t block[59] = {};
    if (ReadInfoBlock(PROFINET_NAME_BLOCK, block, err)) {
        // The name starts at the block's second byte and ends at its first zero byte, at the
        // latest at the end of the message.
        const uint8_t* name = block + 1;
        const size_t length = std::find(name, name + 58, 0) - name;
        const size_t kept = std::min(length, sizeof ProfinetStationName - 1);
        std::memcpy(ProfinetStationName, name, kept);
        ProfinetStationName[kept] = 0;
    } else {
        std::strcpy(ProfinetStationName, "----------");
    }
    err->code = 0;  // a missing station name is never reported
}

void ReadFunctions(ErrorInfo* err, ProgressWindow& progress)
{
    for (uint16_t n = 0; n < FunctionCount && err->code == 0; ++n) {
        progress.SetPosition(n * 100 / (FunctionCount + 1));
        uint8_t request[DEVICE_MESSAGE_BYTES] = {};
        request[1] = 0xBB;
        request[2] = CMD_READ_FUNCTION;
        request[3] = 2;
        PutU16(request + 4, n);
        uint8_t answer[ANSWER_BUFFER_BYTES] = {};
        if (!Transact(request, answer, err)) break;
        if (GetU16(answer + 4) != n) {
            SetErrorFields(err, 7, KIND_ERROR, ERR_HOST, 0);
            break;
        }
        if (answer[2] & ANSWER_NO_DATA) continue;  // not in use: its used flag stays 0
        const size_t payload = answer[3];
        if (payload > FUNCTION_ANSWER_PAYLOAD) {
            // Bytes beyond the record come from a device with a newer record format; the
            // count is taken only as far as the message reaches.
            const size_t held = DEVICE_MESSAGE_BYTES - EXTRA_BYTES_AT;
            const uint16_t extra = static_cast<uint16_t>(std::min(payload - FUNCTION_ANSWER_PAYLOAD, held));
            if (!IsZeroFilled(answer + EXTRA_BYTES_AT, extra)) {
                VersionFlags |= VF_CONTENT_DROPPED;
                MarkNewerData();
            }
        }
        UnpackFunctionRecord(answer + 6, &CurrentImage.Functions[n]);
    }
}

void ReadHeaderSettings(ErrorInfo* err)
{
    for (int16_t i = 0; i < HEADER_PARAM_COUNT && err->code == 0; ++i) {
        uint8_t value[4] = {};
        int32_t v = 0;
        if (ReadDeviceParameter(HeaderParamIds[i], 4, value, err)) {
            v = GetI32(value);
        } else if (err->code == 6 || err->code == 7) {
            // A parameter that the device does not provide: the value of a device that never
            // used the setting (the outputs time counts 1 as unused).
            err->code = 0;
            v = i == 44 ? 1 : 0;
        }
        if (err->code == 0) StoreHeaderParam(i, v, &CurrentImage.Header);
    }
}

void CompleteSmallModel()
{
    FunctionRecord* f = CurrentImage.Functions;
    if (!f[0].Used) {
        InitFunctionRecord(CurrentImage.Header, f[0]);
        f[0].Used = 1;
    }
    if (!(f[0].Flags & FLAG_CLUSTER_MEMBER)) {
        SetSingleModeInputs(CurrentImage.Header);
        f[1].TeachAngle = f[0].TeachAngle;
        f[1].Tolerance = f[0].Tolerance;
        f[1].Intensity = f[0].Intensity;
        f[2].TeachAngle = -f[0].TeachAngle;
        f[2].Tolerance = f[0].Tolerance;
        f[2].Intensity = f[0].Intensity;
    }
}

}  // namespace

int UploadConfiguration(ErrorInfo* err)
{
    err->code = 0;
    DeviceIdentified = 0;
    ProgressWindow& progress = GetProgressWindow();
    progress.SetCaption(DiskText(118, false));
    LongOperationActive = 1;
    progress.Show();

    if (!WaitPendingStatusAnswer()) SetErrorFields(err, 4, KIND_ERROR, ERR_HOST, 0);

    if (err->code == 0 && ReadDeviceIdentity(err)) DeviceIdentified = 1;
    if (err->code == 0) {
        DeviceTypeByte = static_cast<uint8_t>(ReadDeviceFamily(err));
        if (FamilyFlag30) SetErrorFields(err, 55, KIND_ERROR, ERR_HOST, 0);
    }
    if (err->code == 0) ReadStationName(err);
    if (err->code == 0) ReadParameterVersion(err);

    // From here on the image is the device's: the variant follows the family, and every
    // function counts as unused until the device reports it.
    CurrentImage.Header.Variant = FamilyFlag10 ? VARIANT_SMALL_MODEL : FamilyFlag40 ? VARIANT_FAMILY_40 : 0;
    FunctionCount = FamilyFlag10 ? 4 : 512;
    for (FunctionRecord& f : CurrentImage.Functions) f.Used = 0;

    if (err->code == 0) ReadFunctions(err, progress);
    if (err->code == 0) ReadHeaderSettings(err);

    progress.Hide();
    LongOperationActive = 0;

    if (err->code == 0) {
        int special = 0;
        if (!CheckImageRanges(CurrentImage, &special)) {
            SetErrorFields(err, special ? 29 : 21, KIND_ERROR, ERR_HOST, 0);
            VersionFlags |= VF_CONTENT_DROPPED;
        } else if ((DeviceParamVersion & 0xFF) > (ProgramParamVersion & 0xFF)) {
            if (FactoryResetPending()) {
                VersionFlags |= VF_DATA_NEWER;
            } else {
                VersionFlags |= VF_CONTENT_DROPPED;
                MarkNewerData();
            }
        }
        CurrentImage.Header.Version = ProgramParamVersion & 0xFFFF;
        CheckVersionCompatibility(DeviceParamVersion, 1);
        StatusRefreshRequest = 1;
    }

    if (err->code != 0) {
        ShowError(*err);
        return 0;
    }
    if (FamilyFlag10) CompleteSmallModel();
    RebuildFunctionRows();
    SavedImage = CurrentImage;
    return 1;
}
