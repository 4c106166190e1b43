// The main loop: one tick of TFrm_Main::Timer1Timer. The conversation with the device runs in
// MainLoopStep (link/MainLoopStep.h); this side shows its outcome in the windows.
#include "config/ConfigState.h"
#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/UDlg_SrcAuswahl.h"
#include "main/UFrm_Message.h"
#include "manual/ErrorBuffer.h"
#include "manual/ErrorBufferGrid.h"
#include "manual/FieldbusViews.h"
#include "manual/FunctionView.h"
#include "manual/UDlg_ManualX.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

namespace {

// The settings dialog's labels of the I/O module, the home position and the R/L block, and
// manual mode's LEDs.
void ShowModuleLabels(const DeviceStatusRecord& record)
{
    emit StatusHub::Instance().ProgramModuleLabels(
        ToQString(GetIoModuleText(uint8_t(IoModuleFlags))),
        ToQString((IoModuleFlags & 0x04) ? DiskText(433, false) : DiskText(434, false)),
        ToQString((IoModuleFlags & 0x08) ? DiskText(101, false) : DiskText(100, false)));
    LastIoModuleFlags = IoModuleFlags;
    emit StatusHub::Instance().ManualIoState(record);
}

// An answer that is no status answer carries no record: a new status bar, or a refresh, is
// served from the last decoded record, which delivers no teach result. The refresh request
// stays for the next status answer.
void RedrawLastStatus()
{
    ApplyStatusRecord(ActiveStatusBar, LastDeviceStatus, false);
    ShowDeviceStatusText(ActiveStatusBar, LastDeviceStatus.ErrorBits, LastDeviceStatus.StatusFlags);
    ShowAngles(ActiveStatusBar, LastDeviceStatus);
    ShowModuleLabels(LastDeviceStatus);
}

}  // namespace

void TFrm_Main::EnableFactoryDefaultsByVersion()
{
    SetEntryEnabled(M_FactoryDefaults, DeviceParamVersion > DefaultParamVersion);
}

void TFrm_Main::Timer1Timer()
{
    // Controls that follow the link state on every tick, whatever the link does.
    if (Dlg_SrcAuswahl) {
        Dlg_SrcAuswahl->BN_QZ_Talvo->setEnabled(LinkState.DeviceAvailable && !SaveToDeviceBarred);
        Dlg_SrcAuswahl->BN_File->setEnabled(!SaveToFileBarred);
    }
    SetEntryEnabled(M_Support, LinkState.DeviceAvailable != 0);
    SetEntryEnabled(M_SystemInfo, LinkState.DeviceAvailable != 0);
    if (Dlg_ManualX) {
        Dlg_ManualX->BN_SaveErrBuf->setEnabled(ErrorBuffer.Count > 0);
        Dlg_ManualX->BN_Clear_ErrBuf->setEnabled(ErrorBuffer.Count > 0);
    }

    // One-click clone mode shows its message window once.
    if (OneClickCloneMode && !OneClickMessageWindow) {
        OneClickMessageWindow = new TFrm_Message(this);
        OneClickMessageWindow->L_Message->setText(ToQString(StatText(81)));
        OneClickMessageWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        OneClickMessageWindow->show();
    }

    TMainLoopInput input;
    input.StatusDisplayChanged = ActiveStatusBar != LastStatusBar;
    input.OneClickWaiting = OneClickMessageWindow && MainCommands.ProgramClone;
    input.ManualModeInFront = WindowMode == 4;
    input.SaveResetWaiting = SaveResetState == 1;
    const TMainLoopOutcome out = MainLoopStep(DeviceLinkPort(), input);
    ApplyMainLoopOutcome(out);
}

void TFrm_Main::ApplyMainLoopOutcome(const TMainLoopOutcome& out)
{
    if (out.Opened) {
        SetEntryEnabled(FSWUpdate1, true);
        SetEntryEnabled(Scanner1, true);
        Timer1.setInterval(kMainLoopTickMs);
        SetSetupMenuEnabled(true);
        EnableFactoryDefaultsByVersion();
        M_ClearNonVolatileMemory->setEnabled(false);
        M_ClearNonVolatileMemory->setVisible(false);
    }
    if (out.PollError == HID_ERR_READ)
        ShowStatusMessage(StatusBar1, QString::asprintf("RcvError %d. GetLastErrorCode: %08XH", HidReceiveDetailNow(),
                                                        unsigned(HidReceiveErrorNow())));
    else if (out.PollError != 0)
        ShowStatusMessage(StatusBar1,
                          QString::asprintf("General USB driver error. Code: %08XH", unsigned(HidReceiveErrorNow())));
    if (out.WentOffline) ShowOffline();
    if (out.End == TMainLoopEnd::OneClickStart) {
        OneClickMessageWindow->close();
        MainCommands.ProgramClone();
        return;
    }
    if (out.WentOnline) {
        // The reset after a save ends when the device is back: its wait window closes, and the
        // windows read again what the restart may have changed.
        if (out.SaveResetEnded) {
            if (Frm_Message) Frm_Message->done(QDialog::Accepted);
            emit StatusHub::Instance().DeviceBackAfterReset();
            SaveResetState = 0;
        }
        SetSetupMenuEnabled(true);
        SetEntryEnabled(FSWUpdate1, true);
        EnableFactoryDefaultsByVersion();
        SetEntryEnabled(Scanner1, true);
        Timer1.setInterval(kMainLoopTickMs);
    }
    if (out.BlinkRedraw) {
        if (ActiveStatusBar)
            ActiveStatusBar->Invalidate();
        else
            emit StatusHub::Instance().OnlineLampBlink();
    }
    // Manual mode's fieldbus pages and error buffer, read on the status answers while selected.
    if (Dlg_ManualX) {
        if (out.ProfibusShow) ShowProfibusData(Dlg_ManualX, ProfibusBlock);
        if (out.DeviceNetShow) ShowDeviceNetData(Dlg_ManualX);
        if (out.ErrorBufferRead) {
            ErrorInfo error{};
            ReadErrorBuffer(error);
            FillErrorBufferGrid(Dlg_ManualX->STG_ErrorBuf);
        }
    }
    if (out.End == TMainLoopEnd::ErrorAnswer) {
        Timer1.stop();
        ShowError(out.Error);
        Timer1.start();
        return;
    }
    if (out.End != TMainLoopEnd::Answered) return;

    // A device in its boot loader answers only status requests: of the device's commands only
    // FW Update, which rescues it, stays usable (the scanner sets need the application too).
    if (out.BootChange > 0) {
        SetSetupMenuEnabled(false);
        SetEntryEnabled(M_FactoryDefaults, false);
        SetEntryEnabled(FSWUpdate1, true);
        SetEntryEnabled(ManualMode1, false);
        SetEntryEnabled(Scanner1, false);
    } else if (out.BootChange < 0) {
        SetSetupMenuEnabled(true);
        EnableFactoryDefaultsByVersion();
        SetEntryEnabled(FSWUpdate1, true);
        SetEntryEnabled(ManualMode1, true);
        SetEntryEnabled(Scanner1, true);
    }
    if (out.StatusDecoded) {
        const DeviceStatusRecord& record = out.Record;
        const DeviceStatusRecord& previous = out.Previous;
        ApplyStatusRecord(ActiveStatusBar, record);
        if (record.ErrorBits != previous.ErrorBits || record.StatusFlags != previous.StatusFlags || out.Redraw)
            ShowDeviceStatusText(ActiveStatusBar, record.ErrorBits, record.StatusFlags);
        if (record.CurrentAngle != previous.CurrentAngle || record.ObjectAngle != previous.ObjectAngle ||
            record.CurrentValue != previous.CurrentValue || record.ObjectValue != previous.ObjectValue || out.Redraw)
            ShowAngles(ActiveStatusBar, record);
        IoModuleFlags = record.ModuleFlags;
        if (IoModuleFlags != LastIoModuleFlags || out.Redraw) ShowModuleLabels(record);
        // Manual mode's function view (and the write-back of measured values) while it is in
        // front, and on a refresh whichever window is.
        if (!ActiveStatusBar || out.Redraw) ShowActiveFunction(Dlg_ManualX, int16_t(ActiveFunctionNumber), 0, record);
    } else if (out.RedrawLast) {
        RedrawLastStatus();
    }
    LastStatusBar = ActiveStatusBar;
}

// The windows' side of the device going away: a jog step ends, the status display clears, the
// device's commands are disabled and the loop looks for the device less often.
void TFrm_Main::ShowOffline()
{
    // A jog step ends with the link: the link owes the device its stop once it answers again,
    // and the release of the button or key that started it moves nothing any more.
    if (StepState != 0) {
        StepState = 0;
        emit StatusHub::Instance().StepStopped();
    }
    ClearStatusDisplay(ActiveStatusBar);
    SetSetupMenuEnabled(false);
    SetEntryEnabled(FSWUpdate1, false);
    SetEntryEnabled(M_FactoryDefaults, false);
    SetEntryEnabled(Scanner1, false);
    Timer1.setInterval(800);
}
