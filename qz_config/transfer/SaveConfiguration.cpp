// Saving CurrentImage: into the connected device, or into a configuration file.
#include <cstring>

#include "ByteOrder.h"
#include "transfer/Download.h"
#include "transfer/FunctionCommand.h"
#include "transfer/HeaderParams.h"
#include "transfer/LinkAccess.h"
#include "transfer/PackedFunctionRecord.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"
#include "update/SystemCommands.h"

using namespace qzplatform;

namespace {

constexpr uint8_t CMD_STATUS = 0x21;
constexpr uint8_t CMD_WRITE_FUNCTION = 0x04;
constexpr uint8_t CMD_WRITE_EMPTY_FUNCTION = 0x44;
constexpr uint8_t STATE_SCANNING = 0x02;
constexpr uint16_t SCAN_END_TIMEOUT_MS = 60000;
constexpr uint16_t WRITE_TIMEOUT_MS = 60000;
// This id is not in HeaderParamIds, so the header loop does not write it and WriteClusterFlag has
// to.
constexpr uint16_t CLUSTER_FLAG_PARAM = 17;
constexpr int32_t ERR_DEVICE_REFUSED = 32;

void StopDevice(DownloadSession& s)
{
    uint8_t request[DEVICE_MESSAGE_BYTES] = {};
    BuildManualCommand(request);
    request[MCMD_OFS_SUBCOMMAND] = MCMD_STOP;
    PutU16(request + MCMD_OFS_NUMBER, MCMD_NO_FUNCTION);
    uint8_t answer[ANSWER_BUFFER_BYTES] = {};
    if (!Transact(request, answer, s.err)) s.err->mode = 0;
}

// Polls the status without a pause until the scanning bit is clear. The deadline is tested after
// the answer, so a scan that has ended counts as finished even when the time is up.
void WaitForScanEnd(DownloadSession& s)
{
    ArmTimeout(1, SCAN_END_TIMEOUT_MS);
    for (;;) {
        uint8_t request[DEVICE_MESSAGE_BYTES] = {};
        request[1] = 0xBB;
        request[2] = CMD_STATUS;
        uint8_t answer[ANSWER_BUFFER_BYTES] = {};
        if (!Transact(request, answer, s.err)) {
            s.err->mode = 0;
            return;
        }
        if (!(answer[4] & STATE_SCANNING)) return;
        if (TimeoutExpired(1)) {
            SetErrorFields(s.err, 14, KIND_ERROR, ERR_HOST, 0);
            return;
        }
    }
}

void WriteFunctions(DownloadSession& s, ProgressWindow& progress)
{
    for (uint16_t i = 0; i < s.functionCount && s.err->code == 0; ++i) {
        // Dividing by the count plus one keeps the bar below 100: with 99 functions the last step
        // is 9800 / 100 = 98.
        progress.SetPosition(i * 100 / (s.functionCount + 1));
        const FunctionRecord& f = CurrentImage.Functions[i];
        // Counted before unchanged functions are skipped; otherwise a cluster that was not edited
        // would be missed and WriteClusterFlag would write 0.
        if (f.Used && i < 4 && (f.Flags & FLAG_CLUSTER_MEMBER)) ++s.clusterMemberCount;
        if (!s.allFunctions && std::memcmp(&f, &SavedImage.Functions[i], sizeof f) == 0) continue;
        uint8_t request[DEVICE_MESSAGE_BYTES] = {};
        request[1] = 0xBB;
        PutU16(request + 4, i);
        if (f.Used) {
            request[2] = CMD_WRITE_FUNCTION;
            // The length covers the 16-bit number and the record, 2 + 52 = 54, in bytes 4..57.
            request[3] = 2 + PACKED_FUNCTION_SIZE;
            PackFunctionRecord(f, request + 6);
        } else {
            request[2] = CMD_WRITE_EMPTY_FUNCTION;
            request[3] = 2;
        }
        uint8_t answer[ANSWER_BUFFER_BYTES] = {};
        if (!Transact(request, answer, s.err, WRITE_TIMEOUT_MS)) ErrorEntryNumber = i;
    }
}

// Replaces the count made in WriteFunctions when no function is sent; running both would count the
// members twice.
void CountClusterMembers(DownloadSession& s)
{
    for (int i = 0; i < 4; ++i) {
        const FunctionRecord& f = CurrentImage.Functions[i];
        if (f.Used && (f.Flags & FLAG_CLUSTER_MEMBER)) ++s.clusterMemberCount;
    }
}

// Goes on after a refusal but ends on another error. A refused value that equals the saved one is
// dropped silently; a changed one is kept as a warning for Download to show.
void WriteHeaderSettings(DownloadSession& s)
{
    for (int16_t i = 0; i < s.headerParamCount && s.err->code == 0; ++i) {
        if (HeaderParamReadOnly(i)) continue;
        const int32_t value = ComposeHeaderParam(i, CurrentImage.Header);
        uint8_t bytes[4];
        PutI32(bytes, value);
        if (WriteDeviceParameter(HeaderParamIds[i], 4, bytes, s.err)) continue;
        ErrorParamIndex = i;
        if (s.err->code != ERR_DEVICE_REFUSED) break;
        // The device keeps its own value. That matters only when the user changed it.
        if (value != ComposeHeaderParam(i, SavedImage.Header)) {
            // A later refusal of a changed setting overwrites this one, so the last of them is
            // shown.
            s.keptRefusal = *s.err;
            s.keptRefusal.kind = KIND_WARNING;
            s.keptRefusalIndex = i;
        }
        s.err->code = 0;
    }
}

void WriteClusterFlag(DownloadSession& s)
{
    // Needs functions 0..3 all used and flagged as members; three of them give 0.
    const int32_t startsCluster = s.clusterMemberCount == 4 ? 1 : 0;
    if (!DeviceVersionAtLeast(1, 15, 0)) return;
    uint8_t bytes[4];
    PutI32(bytes, startsCluster);
    // A refusal is ignored here, while another error code stays and makes the download fail.
    if (!WriteDeviceParameter(CLUSTER_FLAG_PARAM, 4, bytes, s.err) && s.err->code == ERR_DEVICE_REFUSED)
        s.err->code = 0;
}

// Download sets the state to 0 after an error or a kept refusal, so the question follows a full
// success alone.
void AskForReset()
{
    if (SaveResetState != 2) return;
    if (GetPrompts().MessageBox(MsgKind::Question, u"", StatText(28), MsgButtons::YesNo) != MsgResult::Yes) {
        SaveResetState = 0;
        return;
    }
    QueueSystemCommand(SYSCMD_RESET);
}

// Runs the steps in order with the error code as the gate: once it is set, the remaining steps are
// passed over down to the ending, which hides the window and shows the error.
int Download(DownloadSession& s)
{
    ErrorInfo* err = s.err;
    if (!WaitPendingStatusAnswer()) SetErrorFields(err, 4, KIND_ERROR, ERR_HOST, 0);
    if (err->code == 0) CheckDeviceFamilyAndVersion(s);

    ProgressWindow& progress = GetProgressWindow();
    if (err->code == 0) {
        progress.SetCaption(DiskText(119, false));
        progress.SetPosition(1);
        // Raised before the window appears, because the settings dialog's activation skips its
        // reloading steps while it is set.
        LongOperationActive = 1;
        progress.Show();
    }
    if (err->code == 0) StopDevice(s);
    if (err->code == 0) WaitForScanEnd(s);
    if (err->code == 0 && ReadDeviceIdentity(err)) DeviceIdentified = 1;
    if (err->code == 0) {
        CheckDeviceCompatibility(s);
        if (s.cancelled) return 0;
    }
    if (err->code == 0) {
        if (s.headerOnly)
            CountClusterMembers(s);
        else
            WriteFunctions(s, progress);
    }
    if (err->code == 0) WriteHeaderSettings(s);
    if (err->code == 0 && s.keptRefusalIndex == -1) WriteClusterFlag(s);

    // Ending.
    progress.Hide();
    LongOperationActive = 0;
    if (err->code == 0 && s.keptRefusalIndex == -1) {
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(171, false), MsgButtons::Ok);
    } else {
        SaveResetState = 0;
        if (DeviceParamVersion == DefaultParamVersion && err->code == 7) err->code = 30;
        if (err->code != 0) {
            VersionFlags |= VF_DOWNLOAD_REFUSED;
            ShowError(*err);
        } else {
            // An unchanged setting refused later has moved ErrorParamIndex on: with 5 kept and 9
            // refused after it, it holds 9 until this line.
            ErrorParamIndex = s.keptRefusalIndex;
            ShowError(s.keptRefusal);
        }
    }
    AskForReset();
    CheckVersionCompatibility(DeviceParamVersion, 1);
    StatusRefreshRequest = 1;
    return err->code == 0 ? 1 : 0;
}

int SaveToFile(ErrorInfo* err)
{
    const std::string& path = CurrentDataPath.FilePath;
    if (!WriteConfigFile(path, CurrentImage)) {
        // Reported here, naming the file; the caller keeps the edits.
        SetErrorFields(err, 120, KIND_ERROR, ERR_HOST, 0);
        ShowFileSaveError(path);
        return 0;
    }
    GetPrompts().MessageBox(MsgKind::Information, u"", u"File save successfull!", MsgButtons::Ok);
    return 1;
}

}  // namespace

// Resets the error code and both error positions first, so that none is left from an earlier save;
// a source other than the device goes to the file.
int SaveConfiguration(int allFunctions, int headerOnly, ErrorInfo* err)
{
    err->code = 0;
    ErrorParamIndex = -1;
    ErrorEntryNumber = -1;
    if (CurrentDataPath.SourceKind != SOURCE_DEVICE) return SaveToFile(err);
    DownloadSession session{err, allFunctions, headerOnly};
    return Download(session);
}
