// The function editor's commands: start, teach and stop on the device, clear the counter, and
// the default function of the settings dialog's current defaults.
#include <QLineEdit>
#include <algorithm>
#include <cstring>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "function/EditorFields.h"
#include "function/UDlg_PrgFunction.h"
#include "link/DeviceMessage.h"
#include "link/MessageQueue.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"

namespace {
constexpr int32_t kTeachTargetFunctionEditor = 0x1000;

// The start message of the function the dialog shows; false when a field holds no number.
bool BuildStartMessage(TDlg_PrgFunction* d, DeviceMessage& m)
{
    FunctionRecord record;
    std::memset(&record, 0, sizeof record);
    FieldProblem problem;
    if (!ReadFunctionRecord(d, record, &problem)) {
        ShowFieldProblem(problem);
        return false;
    }
    std::memset(m.bytes, 0, sizeof m.bytes);
    m[1] = 0xBB;
    m[2] = MCMD_COMMAND;
    m[3] = MCMD_PAYLOAD_LENGTH;
    m[MCMD_OFS_SUBCOMMAND] = MCMD_START;
    PackFunctionRecord(record, m.bytes + MCMD_OFS_RECORD);
    m[MCMD_OFS_NUMBER] = 0xFF;
    m[MCMD_OFS_NUMBER + 1] = 0xFF;
    return true;
}
}  // namespace

void TDlg_PrgFunction::BN_StartClick()
{
    DeviceMessage m;
    if (BuildStartMessage(this, m)) ReplaceQueuedMessages(&m, 1);
}

void TDlg_PrgFunction::BN_TeachClick()
{
    // Without a number the taught angle has nowhere to go: nothing is queued.
    const int32_t number = ChosenNumber();
    if (number < 0) return;
    DeviceMessage m;
    if (!BuildStartMessage(this, m)) return;
    m[MCMD_OFS_SUBCOMMAND] = MCMD_TEACH;
    ReplaceQueuedMessages(&m, 1);
    TeachResultTarget = kTeachTargetFunctionEditor + number;
}

void TDlg_PrgFunction::BN_StopClick() { QueueStopCommand(); }

void TDlg_PrgFunction::BN_ClearClick() { EB_TS_Counter->SetValue(0); }

void TDlg_PrgFunction::BN_SetDefaultClick()
{
    // The defaults that the settings dialog shows now, stored or not.
    if (Dlg_Program)
        CopyFormToImage(Dlg_Program, &DefaultsScratch);
    else
        DefaultsScratch.Header = CurrentImage.Header;
    InitFunctionRecord(DefaultsScratch.Header, EditBuffer[0]);
    ShowFunctionRecord(this, EditBuffer[0], CB_TS_NextFunction, CB_TS_NextFunctionKO);
    // The default function's mode gets its whole layout at once.
    LastModeIndex = -1;
    layoutMade_ = false;
    CB_TS_ModeChange();
    EB_TS_ToleranceExit();
}
