// The main loop: one tick of TFrm_Main::Timer1Timer.
#include <cstring>

#include "config/ConfigState.h"
#include "link/C_thrrcv.h"
#include "link/DeviceCommands.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/UDlg_SrcAuswahl.h"
#include "main/UFrm_Message.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/LinkAccess.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

namespace {

void DebugLine(const std::string& line)
{
    if (LinkDebugOutput) LinkDebugOutput(line);
}

// Forgets every outstanding answer and the queue (the device is gone or silent).
void ResetLink()
{
    MainFlags.BootState = 0;
    LinkState.StatusAnswerPending = 0;
    LinkState.AckPending = 0;
    LinkState.NoAckSent = 0;
    MessageQueue.Count = 0;
}

// The end of a tick: what is still queued while the device is offline is dropped.
void DropQueueWhileOffline()
{
    if (LinkState.DeviceOnline || MessageQueue.Count == 0) return;
    MessageQueue.Count = 0;
    LinkState.AckPending = 0;
    LinkState.NoAckSent = 0;
}

// The settings dialog's labels of the I/O module, the home position and the R/L block, and
// manual mode's LEDs.
void ShowModuleLabels(const DeviceStatusRecord& record)
{
    emit StatusHub::Instance().ProgramModuleLabels(
        ToQString(GetIoModuleText(uint8_t(IoModuleFlags))),
        ToQString((IoModuleFlags & 0x04) ? DiskText(433, false) : DiskText(434, false)),
        ToQString((IoModuleFlags & 0x08) ? DiskText(101, false) : DiskText(100, false)));
    emit StatusHub::Instance().ManualIoState(record);
    LastIoModuleFlags = IoModuleFlags;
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
    int answered = 0;
    int alive = 0;
    uint8_t answer[64] = {};

    // 1. Controls by state.
    if (Dlg_SrcAuswahl) {
        Dlg_SrcAuswahl->BN_QZ_Talvo->setEnabled(LinkState.DeviceAvailable && !SaveToDeviceBarred);
        Dlg_SrcAuswahl->BN_File->setEnabled(!SaveToFileBarred);
    }
    SetEntryEnabled(M_Support, LinkState.DeviceAvailable != 0);
    SetEntryEnabled(M_SystemInfo, LinkState.DeviceAvailable != 0);

    // 2. The message window of one-click clone mode, once.
    if (OneClickCloneMode && !OneClickMessageWindow) {
        OneClickMessageWindow = new TFrm_Message(this);
        OneClickMessageWindow->L_Message->setText(ToQString(StatText(81)));
        OneClickMessageWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        OneClickMessageWindow->show();
    }

    // 3. A long action owns the link.
    if (MainFlags.PollingSuspended) return;

    // 4. Opening.
    if (LinkState.DeviceOpened == 0) {
        int error = 0;
        if (!UsbOpen(1, &error)) return;
        LinkState.DeviceOpened = 1;
        SetEntryEnabled(FSWUpdate1, true);
        SetEntryEnabled(Scanner1, true);
        Timer1.setInterval(120);
        LinkState.DeviceOnline = 1;
        if (ReceiveThread) ReceiveThread->Resume();
        ReadDeviceVersion(1);
        LinkState.DeviceAvailable = 1;
        SetSetupMenuEnabled(true);
        EnableFactoryDefaultsByVersion();
        M_ClearNonVolatileMemory->setEnabled(false);
        M_ClearNonVolatileMemory->setVisible(false);
    }

    // 5.
    const bool statusBarChanged = ActiveStatusBar != LastStatusBar;

    // 6. The oldest queued command.
    if (!LinkState.StatusAnswerPending && !LinkState.AckPending && MessageQueue.Count >= 1) {
        const DeviceMessage& message = MessageQueue.Slots[MessageQueue.Count - 1];
        int error = 0;
        if (UsbSend(message.data(), kDeviceMessageSize, &error)) {
            DebugLine("S Cmd: " + std::to_string(message[4]) + " MsgCnt: " + std::to_string(MessageQueue.Count));
            const uint8_t sub = message[4];
            LinkState.NoAckSent = (sub == 3 || sub == 4 || sub == 5) ? 1 : 0;
            if (LinkState.NoAckSent) --MessageQueue.Count;
            LinkState.AnswerCountdown = 10;
            LinkState.AckPending = 1;
        } else {
            DebugLine("SENDE FEHLER!!!\n");
        }
        return;
    }

    // 7. The status request.
    if (!LinkState.StatusAnswerPending && MessageQueue.Count == 0 && !LinkState.AckPending) {
        const DeviceMessage request = MakeRequest(0x21, 0);
        int error = 0;
        if (UsbSend(request.data(), kDeviceMessageSize, &error)) {
            LinkState.AnswerCountdown = 10;
            LinkState.StatusAnswerPending = 1;
        } else {
            LinkState.StatusAnswerPending = 0;
        }
    }

    // 8. Polling.
    alive = LinkState.DeviceOnline;
    int error = 0;
    if (!UsbPoll(&error)) {
        if (LinkState.AnswerCountdown == 1) {
            alive = 0;
            ResetLink();
        }
        if (LinkState.AnswerCountdown) --LinkState.AnswerCountdown;
    } else if (error == HID_ERR_NOT_CONNECTED) {
        alive = 0;
        ResetLink();
    } else if (error == HID_ERR_READ) {
        ShowStatusMessage(StatusBar1, QString::asprintf("RcvError %d. GetLastErrorCode: %08XH", HidReceiveDetailNow(),
                                                        unsigned(HidReceiveErrorNow())));
    } else if (error != 0) {
        ShowStatusMessage(StatusBar1,
                          QString::asprintf("General USB driver error. Code: %08XH", unsigned(HidReceiveErrorNow())));
    } else {
        int fetchError = 0;
        // A report that cannot be fetched (wrong size, bad length byte) is not dispatched.
        if (UsbFetch(answer, &AnswerLength, &fetchError)) {
            answered = 1;
            alive = 1;
        }
    }

    const uint8_t type = answer[2] & 0x0F;
    // 9. First dispatch.
    if (answered) {
        if (type == 1) {
            LinkState.StatusAnswerPending = 0;
            ErrorInfo quiet{};
            switch (MainFlags.ManualPollPage) {
            case 1:
                if (++ProfibusPollCount > 4) {
                    ProfibusPollCount = 0;
                    if (ReadProfibusBlock(ProfibusBlock, &quiet) &&
                        (ProfibusShowRequest || std::memcmp(ProfibusBlock, ShownProfibusBlock, 18) != 0)) {
                        ProfibusShowRequest = 0;
                        std::memcpy(ShownProfibusBlock, ProfibusBlock, 18);
                    }
                    return;
                }
                break;
            case 2:
                if (++DeviceNetPollCount > 2) {
                    DeviceNetPollCount = 0;
                    ReadFieldbusStatus(DeviceNetBlock, &quiet);
                    return;
                }
                break;
            case 3:
                if ((answer[4 + 39] & 0x01) || MainFlags.ErrorBufferRefresh) MainFlags.ErrorBufferRefresh = 0;
                break;
            default: break;
            }
        } else if (type == 2) {
            LinkState.AckPending = 0;
            if (!LinkState.NoAckSent && MessageQueue.Count != 0) --MessageQueue.Count;
        }
    }

    // 10. Offline edge; 16. a queue left while offline is dropped.
    if (!alive && LinkState.DeviceOnline) GoOffline();
    if (!alive) {
        DropQueueWhileOffline();
        return;
    }

    // 11. One-click start.
    if (OneClickMessageWindow && StatusShownOnce && MainCommands.ProgramClone) {
        OneClickMessageWindow->close();
        MainCommands.ProgramClone();
        return;
    }

    // 12. Online edge.
    if (!LinkState.DeviceOnline) {
        if (SaveResetState == 1) {
            if (Frm_Message) Frm_Message->done(QDialog::Accepted);
            SaveResetState = 0;
        }
        ReadDeviceVersion(1);
        LinkState.DeviceAvailable = 1;
        SetSetupMenuEnabled(true);
        SetEntryEnabled(FSWUpdate1, true);
        EnableFactoryDefaultsByVersion();
        SetEntryEnabled(Scanner1, true);
        Timer1.setInterval(120);
    }

    // 13. Blinking.
    LinkState.BlinkPeriod = 8;
    if (!answered) {
        DropQueueWhileOffline();
        return;
    }
    LinkState.BlinkPhase = uint16_t((LinkState.BlinkPhase + 1) % LinkState.BlinkPeriod);
    if ((LinkState.BlinkPhase == 0 || LinkState.BlinkPhase == LinkState.BlinkPeriod / 2) &&
        std::memcmp(answer + 4, LastDeviceStatus.Bytes().data(), DeviceStatusRecord::kSize) == 0) {
        if (ActiveStatusBar)
            ActiveStatusBar->Invalidate();
        else
            emit StatusHub::Instance().OnlineLampBlink();
    }

    // 14. Second dispatch: acknowledges and ignored answers go to the end of the tick.
    if (type == 3 || (type == 2 && !(answer[2] & kAnswerErrorBit))) {
        DropQueueWhileOffline();
        return;
    }
    if (type == 2) {
        ErrorParamIndex = -1;
        ErrorEntryNumber = -1;
        ErrorInfo info{};
        info.code = answer[4];
        info.kind = KIND_ERROR;
        info.section = answer[5];
        info.mode = 1;
        info.parameter = answer[3] == 2 ? 0 : answer[6];
        Timer1.stop();
        ShowError(info);
        Timer1.start();
        return;
    }

    // 15. Status decision (only a status answer carries a status record).
    {
        uint8_t payload[DeviceStatusRecord::kSize] = {};
        const uint8_t length = answer[3];
        std::memcpy(payload, answer + 4, std::min<size_t>(length, DeviceStatusRecord::kSize));
        const bool changed = std::memcmp(payload, LastDeviceStatus.Bytes().data(), DeviceStatusRecord::kSize) != 0;
        if (type == 1 && (changed || statusBarChanged || StatusRefreshRequest)) {
            StatusShownOnce = 1;
            if (length == 0 && MainFlags.BootState == 0) {
                LinkState.DeviceAvailable = 0;
                SetSetupMenuEnabled(false);
                ReadDeviceVersion(0);
                SetEntryEnabled(M_FactoryDefaults, false);
                SetEntryEnabled(FSWUpdate1, true);
                SetEntryEnabled(ManualMode1, false);
                MainFlags.BootState = 1;
            } else if (length != 0 && MainFlags.BootState == 1) {
                LinkState.DeviceAvailable = 1;
                SetSetupMenuEnabled(true);
                ReadDeviceVersion(1);
                EnableFactoryDefaultsByVersion();
                SetEntryEnabled(FSWUpdate1, true);
                SetEntryEnabled(ManualMode1, true);
                MainFlags.BootState = 0;
            }
            const int versionBefore = VersionFlags;
            if (length < DeviceStatusRecord::kSize)
                VersionFlags |= VF_DEVICE_OLDER;
            else if (length > DeviceStatusRecord::kSize)
                VersionFlags |= VF_DATA_NEWER;
            if (VersionFlags != versionBefore) StatusRefreshRequest = 1;

            const DeviceStatusRecord record = DeviceStatusRecord::Decode(payload);
            const bool redraw = !LinkState.DeviceOnline || statusBarChanged || StatusRefreshRequest;
            ApplyStatusRecord(ActiveStatusBar, record);

            if (!ResultToggleSupported) {
                TraceEntry.StateBits |= record.StateBits;
                TraceEntry.ErrorBits |= record.ErrorBits;
            }
            if (record.RunningFunction != 0xFFFF) {
                if (!ResultToggleSupported && LastDeviceStatus.RunningFunction == 0xFFFF) {
                    TraceEntry.StateBits = 0;
                    TraceEntry.ErrorBits = 0;
                }
                ActiveFunctionNumber = record.RunningFunction;
            } else if (!ResultToggleSupported) {
                if (TraceLogActive && WindowMode == 4 && LastDeviceStatus.RunningFunction != 0xFFFF &&
                    LastDeviceStatus.SelectedFunction != 0xFFFF) {
                    TraceEntry.FunctionNumber = LastDeviceStatus.RunningFunction;
                    TraceEntry.ObjectValue = LastDeviceStatus.ObjectValue;
                    TraceEntry.SecondObjectValue = LastDeviceStatus.SecondObjectValue;
                    TraceEntry.StateBits |= LastDeviceStatus.StateBits;
                    TraceEntry.ErrorBits |= LastDeviceStatus.ErrorBits;
                    TraceEntryReady = 1;
                }
                ActiveFunctionNumber = record.SelectedFunction;
            } else {
                const uint16_t toggle = record.ModuleFlags & 0x40;
                if (TraceLogActive && WindowMode == 4 && toggle != TraceToggle &&
                    LastDeviceStatus.SelectedFunction != 0xFFFF) {
                    TraceToggle = toggle;
                    TraceEntry.FunctionNumber = record.TraceFunction;
                    TraceEntry.ObjectValue = record.ObjectValue;
                    TraceEntry.SecondObjectValue = record.SecondObjectValue;
                    TraceEntry.StateBits = record.TraceState;
                    TraceEntry.ErrorBits = record.ErrorBits;
                    TraceEntryReady = 1;
                }
                ActiveFunctionNumber = record.SelectedFunction;
            }

            if (record.ErrorBits != LastDeviceStatus.ErrorBits || record.StatusFlags != LastDeviceStatus.StatusFlags ||
                redraw)
                ShowDeviceStatusText(ActiveStatusBar, record.ErrorBits, record.StatusFlags);
            if (record.CurrentAngle != LastDeviceStatus.CurrentAngle ||
                record.ObjectAngle != LastDeviceStatus.ObjectAngle || record.CurrentValue != LastDeviceStatus.CurrentValue ||
                record.ObjectValue != LastDeviceStatus.ObjectValue || redraw)
                ShowAngles(ActiveStatusBar, record);
            IoModuleFlags = record.ModuleFlags;
            if (IoModuleFlags != LastIoModuleFlags || redraw) ShowModuleLabels(record);
            LastDeviceStatus = record;
            StatusRefreshRequest = 0;
        } else if (type != 1 && StatusShownOnce && (statusBarChanged || StatusRefreshRequest)) {
            RedrawLastStatus();
        }
    }
    LastStatusBar = ActiveStatusBar;
    LinkState.DeviceOnline = 1;
}

void TFrm_Main::GoOffline()
{
    LinkState.DeviceOnline = 0;
    MainFlags.BootState = 0;
    ClearStatusDisplay(ActiveStatusBar);
    if (MainFlags.FactoryResetCountdown != 0) --MainFlags.FactoryResetCountdown;
    ReadDeviceVersion(0);
    LinkState.DeviceAvailable = 0;
    SetSetupMenuEnabled(false);
    SetEntryEnabled(FSWUpdate1, false);
    SetEntryEnabled(M_FactoryDefaults, false);
    SetEntryEnabled(Scanner1, false);
    Timer1.setInterval(800);
}
