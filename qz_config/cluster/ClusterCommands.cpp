// The cluster editor's commands: start and teach of the whole cluster or of its R or L record
// with the values the dialog shows (nothing is stored), and the default records of the settings
// dialog's current defaults.
#include <cstring>

#include "cluster/UDlg_PrgCluster.h"
#include "config/ConfigState.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "function/UDlg_PrgFunction.h"
#include "link/DeviceIdentity.h"
#include "link/MessageQueue.h"
#include "ByteOrder.h"
#include "transfer/FunctionCommand.h"

namespace {

// Teach result codes of the cluster editor: the base plus the row that was taught.
constexpr int32_t kTeachTargetCluster = 0x4000;
// The mark of the cluster at function 0 in the flags byte of each of its three commands.
constexpr uint8_t kFirstClusterMark = 0x10;

// A start or teach of one record as the dialog shows it; the device runs it without a number.
DeviceMessage CommandFor(const FunctionRecord& record, uint8_t subCommand)
{
    DeviceMessage m;
    std::memset(m.bytes, 0, sizeof m.bytes);
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof bytes);
    BuildFunctionCommandFrom(bytes, subCommand, m.bytes, FamilyFlag10 != 0);
    qzplatform::PutU16(m.bytes + MCMD_OFS_NUMBER, MCMD_NO_FUNCTION);
    return m;
}

}  // namespace

bool TDlg_PrgCluster::ReadForCommand(FunctionRecord records[4])
{
    StartClusterRecords(records);
    FieldProblem problem;
    if (ReadClusterRecords(this, records, &problem)) return true;
    ShowFieldProblem(problem);
    return false;
}

void TDlg_PrgCluster::QueueWholeCluster(uint8_t subCommand)
{
    FunctionRecord records[kEditBufferRecords];
    if (!ReadForCommand(records)) return;
    int32_t number = -1;
    if (!ReadClusterNumber(this, number)) {
        ShowNoClusterBase();
        return;
    }
    // Base, R and L, sent in this order, each after the acknowledge of the one before.
    DeviceMessage messages[3];
    for (int k = 0; k < 3; ++k) {
        messages[k] = CommandFor(records[k], subCommand);
        if (number == 0) messages[k][MCMD_OFS_FLAGS] |= kFirstClusterMark;
    }
    ReplaceQueuedMessages(messages, 3);
    if (subCommand == MCMD_TEACH) TeachResultTarget = kTeachTargetCluster + number;
}

void TDlg_PrgCluster::QueueSide(int position, uint8_t subCommand)
{
    FunctionRecord records[kEditBufferRecords];
    if (!ReadForCommand(records)) return;
    // A teach needs the number to route its result; a start sends none.
    int32_t number = 0;
    if (subCommand == MCMD_TEACH && !ReadClusterNumber(this, number)) {
        ShowNoClusterBase();
        return;
    }
    const DeviceMessage m = CommandFor(records[position], subCommand);
    ReplaceQueuedMessages(&m, 1);
    if (subCommand == MCMD_TEACH) TeachResultTarget = kTeachTargetCluster + number + position;
}

void TDlg_PrgCluster::BN_StartClick() { QueueWholeCluster(MCMD_START); }
void TDlg_PrgCluster::BN_TeachClick() { QueueWholeCluster(MCMD_TEACH); }
void TDlg_PrgCluster::BN_Start_RClick() { QueueSide(1, MCMD_START); }
void TDlg_PrgCluster::BN_Teach_RClick() { QueueSide(1, MCMD_TEACH); }
void TDlg_PrgCluster::BN_Start_LClick() { QueueSide(2, MCMD_START); }
void TDlg_PrgCluster::BN_Teach_LClick() { QueueSide(2, MCMD_TEACH); }

void TDlg_PrgCluster::BN_SetDefaultClick()
{
    // The defaults that the settings dialog shows now, stored or not. The dialog's number,
    // buttons and layout stay as they are.
    if (Dlg_Program)
        CopyFormToImage(Dlg_Program, &DefaultsScratch);
    else
        DefaultsScratch.Header = CurrentImage.Header;
    for (int k = 0; k < kEditBufferRecords; ++k) InitFunctionRecord(DefaultsScratch.Header, EditBuffer[k]);
    ShowClusterRecords(this, EditBuffer);
}
