// The settings dialog's commands to the connected device: Start, Teach and Stop of the selected
// function (on the small model of the basic panel), the single R and L starts and teaches of the
// basic panel, and the counter resets.
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>

#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/MessageQueue.h"
#include "ByteOrder.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"
#include "texts/ui/TRadioGroup.h"

namespace {

// Output function 3 of the small model: the alarm output, when it is chosen active.
int32_t AlarmOutput(TDlg_Program* d) { return d->RBG_TS_AlarmOut->itemIndex() == 1 ? 5 : 0; }

// One row of the basic panel (0 the R row, 1 the L row) into record `n`, with `flags`.
void StoreBasicRow(TDlg_Program* d, int row, int32_t n, int32_t flags)
{
    FunctionRecord& f = CurrentImage.Functions[n];
    f.Flags = flags;
    f.Mode = d->CB_TS_Mode->currentIndex();
    f.BackMode = 0;
    TakeBasicPanelRow(d, row, f);
    f.NextFunction = -1;
    f.NextFunctionKO = -1;
    f.Out3Funktion = AlarmOutput(d);
}

// The small model's Start: the basic panel into function 0, in RL mode into functions 0 to 3
// (the fourth a plain copy of the base), before they are sent.
void StoreBasicPanel(TDlg_Program* d)
{
    const bool rl = d->CHB_TS_RL_Mode->isChecked();
    FunctionRecord* f = CurrentImage.Functions;
    StoreBasicRow(d, 0, 0, rl ? FLAG_CLUSTER_MEMBER : 0);
    if (rl) {
        f[1] = f[0];
        f[2] = f[0];
        f[3] = f[0];
        f[1].Flags |= FLAG_CLUSTER_RIGHT;
        f[2].Flags |= FLAG_CLUSTER_LEFT;
        TakeBasicPanelRow(d, 1, f[2]);
    }
    RebuildFunctionRows();
}

// Start or teach of the selected function (function 0 on the small model, after the basic
// panel was stored); the number started, or -1 when no function is selected.
int32_t QueueSelected(TDlg_Program* d, uint8_t subCommand)
{
    int32_t n = 0;
    if (FamilyFlag10) {
        StoreBasicPanel(d);
    } else {
        n = SelectedFunctionNumber(d);
        if (n < 0) return -1;
    }
    QueueFunctionCommand(n, subCommand, FunctionCommandSender::SettingsDialog);
    return n;
}

// Start R (row 0, record 0) or Start L (row 1, record 2) as one single function marked as the
// R or L member of the cluster at function 0; the marks stay in the record.
void QueueBasicRow(TDlg_Program* d, int row, uint8_t subCommand)
{
    const int32_t n = row == 0 ? 0 : 2;
    StoreBasicRow(d, row, n, row == 0 ? 0x16 : 0x1A);
    DeviceMessage m{};
    BuildFunctionCommand(n, MCMD_START, m.bytes);
    m.bytes[MCMD_OFS_SUBCOMMAND] = subCommand;
    qzplatform::PutU16(m.bytes + MCMD_OFS_NUMBER, MCMD_NO_FUNCTION);
    ReplaceQueuedMessages(&m, 1);
    RebuildFunctionRows();
}

}  // namespace

void TDlg_Program::BN_StartClick() { QueueSelected(this, MCMD_START); }

void TDlg_Program::BN_TeachClick()
{
    const int32_t n = QueueSelected(this, MCMD_TEACH);
    if (n >= 0) TeachResultTarget = n;
}

void TDlg_Program::BN_StopClick() { QueueStopCommand(); }

void TDlg_Program::BN_Start_RClick() { QueueBasicRow(this, 0, MCMD_START); }

void TDlg_Program::BN_Teach_RClick()
{
    QueueBasicRow(this, 0, MCMD_TEACH);
    TeachResultTarget = 0x4001;
}

void TDlg_Program::BN_Start_LClick() { QueueBasicRow(this, 1, MCMD_START); }

void TDlg_Program::BN_Teach_LClick()
{
    QueueBasicRow(this, 1, MCMD_TEACH);
    TeachResultTarget = 0x4002;
}

void TDlg_Program::BN_ClearClick() { EB_TS_Counter->SetValue(0); }

void TDlg_Program::BN_ClearXClick() { EB_TS_CounterX->SetValue(0); }

void TDlg_Program::BN_ClearCountersClick()
{
    for (FunctionRecord& f : CurrentImage.Functions) f.Counter = 0;
    RebuildFunctionRows();
    FillFunctionGrid(STG_FuncTab);
}
