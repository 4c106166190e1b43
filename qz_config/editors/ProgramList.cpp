// The settings dialog's New button, the enabling of its list buttons and the placing of the
// function and cluster editors over it.
#include <QPushButton>
#include <QTableWidget>

#include "config/ConfigImage.h"
#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "texts/DatenPfad.h"
#include "transfer/Transfer.h"

namespace {

void PlaceEditor(QDialog* editor, TStatusBar* editorBar)
{
    TDlg_Program* d = Dlg_Program;
    if (!editor || !d) return;
    // The editor's top edge lines up with the top of the settings dialog's client area; a
    // maximised editor keeps its state (moving it would restore it).
    const bool maximised = (editor->windowState() & Qt::WindowMaximized) != 0;
    const QRect frame = d->frameGeometry();
    const QRect client = d->geometry();
    if (!maximised) editor->move(frame.left() + 2, frame.top() + (frame.height() - client.height()));
    if (editorBar) editorBar->setVisible(maximised);
    ActiveStatusBar = maximised && editorBar ? editorBar : d->StatusBar1;
    StatusRefreshRequest = 1;
}

}  // namespace

void PlaceFunctionEditor() { PlaceEditor(ProgramDialogServices.FunctionEditor, ProgramDialogServices.FunctionEditorStatusBar); }

void PlaceClusterEditor() { PlaceEditor(ProgramDialogServices.ClusterEditor, ProgramDialogServices.ClusterEditorStatusBar); }

void TDlg_Program::BN_NewClick()
{
    if (!ProgramDialogServices.ShowFunctionEditor) return;
    PlaceFunctionEditor();
    InitFunctionRecord(CurrentImage.Header, EditBuffer[0]);
    EditFunctionNumber = -1;
    EditorStoredFlag = 0;
    ProgramDialogServices.ShowFunctionEditor();
    ActiveStatusBar = StatusBar1;
    if (EditorStoredFlag) {
        FillFunctionGrid(STG_FuncTab);
        const int row = EditFunctionNumber >= 0 && EditFunctionNumber < FUNCTION_RECORD_COUNT
                            ? FunctionRowIndex[EditFunctionNumber] : -1;
        SelectGridRow(STG_FuncTab, row);
        EnableListButtons(this);
    }
}

void TDlg_Program::BN_StopClick() { QueueStopCommand(); }

void EnableListButtons(TDlg_Program* d)
{
    const size_t n = FunctionRows.size();
    const bool device = CurrentDataPath.SourceKind == SOURCE_DEVICE;
    d->BN_New->setEnabled(true);
    d->BN_New_RL->setEnabled(true);
    d->BN_Change->setEnabled(true);
    d->BN_Delete->setEnabled(true);
    if (n == 0) {
        d->BN_Change->setEnabled(false);
        d->BN_Delete->setEnabled(false);
    } else if (n >= size_t(kNewFunctionLimit)) {
        d->BN_New->setEnabled(false);
        d->BN_New_RL->setEnabled(false);
    }
    if (device && n > 0) {
        d->BN_Teach->setEnabled(true);
        d->BN_Start->setEnabled(true);
        d->BN_Stop->setEnabled(!FamilyFlag10);
    } else {
        d->BN_Teach->setEnabled(false);
        d->BN_Start->setEnabled(false);
        d->BN_Stop->setEnabled(false);
    }
    if (FamilyFlag10) {
        const bool TeachReady = RLTeachReady != 0;
        d->BN_Teach_R->setEnabled(device && TeachReady);
        d->BN_Teach_L->setEnabled(device && TeachReady);
        d->BN_Start_R->setEnabled(device);
        d->BN_Start_L->setEnabled(device);
    }
    d->BN_Stop->setVisible(!FamilyFlag10);
    d->KeepUnbuiltCommandsDisabled();
}
