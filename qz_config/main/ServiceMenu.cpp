// The main window's service commands: the device menu's system commands, the support mode
// and the PROFINET module's update.
#include <QAction>

#include "editors/UDlg_Program.h"
#include "link/MainLoopState.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusHub.h"
#include "main/UPasswordDlg.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "transfer/FunctionCommand.h"
#include "update/ProfinetUpdate.h"
#include "update/SystemCommands.h"

namespace {

constexpr int16_t ERR_WRONG_ACCESS_CODE = 26;

}  // namespace

void TFrm_Main::M_FactoryDefaultsClick() { RunFactoryDefaults(); }

void TFrm_Main::M_ClearEEPROMClick() { QueueSystemCommand(SYSCMD_CLEAR_EEPROM); }

void TFrm_Main::M_ClearNonVolatileMemoryClick() { QueueSystemCommand(SYSCMD_CLEAR_NV_MEMORY); }

void TFrm_Main::M_ResetClick() { RunDeviceReset(); }

void TFrm_Main::M_TPS_UpdateClick() { ProfinetUpdateCommand(); }

void TFrm_Main::SetServiceLevel(int32_t level)
{
    MainFlags.ServiceLevel = level;
    M_Support->setChecked(level != 0);
    if (Dlg_Program) Dlg_Program->ApplyServiceLevel(level);
    emit StatusHub::Instance().ServiceLevelChanged(level);
}

void TFrm_Main::M_SupportClick()
{
    if (MainFlags.ServiceLevel != 0) {
        // A click ends the level; no code is asked.
        SetServiceLevel(0);
        return;
    }
    switch (AskServicePassword()) {
    case 2:
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(351, false), MsgButtons::Ok);
        SetServiceLevel(1);
        break;
    case 3:
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(458, false), MsgButtons::Ok);
        SetServiceLevel(2);
        break;
    case 0: ShowErrorEx(ERR_WRONG_ACCESS_CODE, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    default: break;
    }
    // The menu toggled its own check mark on the click: it follows the level, not the click.
    M_Support->setChecked(MainFlags.ServiceLevel != 0);
}
