// Entering manual mode from the main window's menu, or from the settings dialog, and the way
// back to the window it replaced.
#include "config/FunctionRows.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "manual/FunctionView.h"
#include "manual/ManualState.h"
#include "manual/UDlg_ManualX.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/TPanel.h"
#include "transfer/Transfer.h"

void TFrm_Main::ManualMode1Click()
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // From the settings dialog the configuration being edited is the device's already.
    if (!ManualModeRequest && !UploadConfiguration(&GlobalErrorInfo)) return;
    if (MainCommands.BuildScannerList && !MainCommands.BuildScannerList(&GlobalErrorInfo)) return;
    if (FunctionRows.empty()) GetPrompts().MessageBox(MsgKind::Information, u"", StatText(14), MsgButtons::Ok);
    TDlg_ManualX* manual = Dlg_ManualX;
    if (!manual) return;

    // Manual mode takes the place of the window that called it; a settings dialog hidden here
    // stays open underneath (its modal run goes on once it is shown again).
    const bool fromSettings = ManualModeRequest && Dlg_Program;
    QWidget* replaced = fromSettings ? static_cast<QWidget*>(Dlg_Program) : this;
    manual->move(pos());
    replaced->hide();
    manual->setWindowState(replaced->windowState());

    // Manual mode shows everything anew from the first status answer, the KO mark included.
    WindowMode = 4;
    ActiveStatusBar = nullptr;
    KoResetShown = 0;
    ResetMeasuredValues();
    LastDeviceStatus.SelectedFunction = 0xFFFF;
    LastDeviceStatus.RunningFunction = 0xFFFF;
    manual->P_KO_Reset->setVisible(false);

    manual->exec();

    if (fromSettings) {
        Dlg_Program->setWindowState(manual->windowState());
        ActiveStatusBar = Dlg_Program->StatusBar1;
        Dlg_Program->show();
        WindowMode = 2;
    } else {
        setWindowState(manual->windowState());
        ActiveStatusBar = StatusBar1;
        show();
        WindowMode = 1;
    }
    ManualModeRequest = 0;
}
