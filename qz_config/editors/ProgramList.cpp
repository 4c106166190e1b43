// The settings dialog's function-list commands (New, New R/L, Change, Delete), the enabling of
// its list buttons, the Teach rule of the selected row and the placing of the function and
// cluster editors over it.
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>

#include "config/ConfigImage.h"
#include "config/FunctionRows.h"
#include "config/ModeCodes.h"
#include "config/ui/FunctionGrid.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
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

void PlaceFunctionEditor()
{
    PlaceEditor(ProgramDialogServices.FunctionEditor, ProgramDialogServices.FunctionEditorStatusBar);
}

void PlaceClusterEditor()
{
    PlaceEditor(ProgramDialogServices.ClusterEditor, ProgramDialogServices.ClusterEditorStatusBar);
}

int SelectedListRow(const TDlg_Program* d)
{
    QTableWidget* grid = d->STG_FuncTab;
    const int row = grid->currentRow();
    if (row < 0 || row >= int(FunctionRows.size())) return -1;
    // A current row that code deselected (SelectGridRow with -1) is no selection.
    if (!grid->selectionModel() || !grid->selectionModel()->rowIntersectsSelection(row, QModelIndex())) return -1;
    return row;
}

int SelectedFunctionNumber(const TDlg_Program* d)
{
    const int row = SelectedListRow(d);
    return row < 0 ? -1 : GetRowFunctionNumber(row);
}

namespace {

bool IsClusterMember(int32_t n) { return (CurrentImage.Functions[n].Flags & FLAG_CLUSTER_MEMBER) != 0; }

// The row of a function, -1 for a number outside the table or not listed.
int RowOf(int32_t n) { return n >= 0 && n < FUNCTION_RECORD_COUNT ? FunctionRowIndex[n] : -1; }

}  // namespace

void TDlg_Program::ShowStoredFunction()
{
    // The list as the editor left it, with the row it stored under selected.
    FillFunctionGrid(STG_FuncTab);
    SelectGridRow(STG_FuncTab, RowOf(EditFunctionNumber));
    EnableListButtons(this);
}

void TDlg_Program::BN_NewClick()
{
    if (!ProgramDialogServices.ShowFunctionEditor) return;
    PlaceFunctionEditor();
    InitFunctionRecord(CurrentImage.Header, EditBuffer[0]);
    EditFunctionNumber = -1;
    EditorStoredFlag = 0;
    ProgramDialogServices.ShowFunctionEditor();
    ActiveStatusBar = StatusBar1;
    if (EditorStoredFlag) ShowStoredFunction();
}

void TDlg_Program::BN_New_RLClick()
{
    if (!ProgramDialogServices.ShowClusterEditor) return;
    // Four default records; the left function teaches at the negated default angle.
    for (int k = 0; k < kEditBufferRecords; ++k) {
        InitFunctionRecord(CurrentImage.Header, EditBuffer[k]);
        if (k == 2) EditBuffer[2].TeachAngle = -EditBuffer[2].TeachAngle;
    }
    EditFunctionNumber = -1;
    // While function 0 is no cluster the new cluster takes functions 0 to 3: ask before it
    // replaces any of them.
    bool firstFourUsed = false;
    for (int n = 0; n < 4; ++n) firstFourUsed = firstFourUsed || CurrentImage.Functions[n].Used != 0;
    if (!IsFirstFunctionCluster() && firstFourUsed &&
        GetPrompts().MessageBox(MsgKind::Warning, u"", StatText(30), MsgButtons::YesNo) != MsgResult::Yes)
        return;
    EditorStoredFlag = 0;
    PlaceClusterEditor();
    ProgramDialogServices.ShowClusterEditor();
    ActiveStatusBar = StatusBar1;
    if (!EditorStoredFlag) return;
    ShowStoredFunction();
    EditFunctionNumber = EditFunctionNumber / 4 * 4;
    // The new cluster is selected: Teach by the cluster rule, for the device's configuration.
    if (CurrentDataPath.SourceKind == SOURCE_DEVICE)
        BN_Teach->setEnabled(EditFunctionNumber == 0 || (RLTeachReady != 0 && IsFirstFunctionCluster()));
}

void TDlg_Program::BN_ChangeClick()
{
    if (FunctionRows.empty()) return;
    const int32_t n = SelectedFunctionNumber(this);
    if (n < 0) return;
    const bool cluster = IsClusterMember(n);
    const std::function<int()>& show =
        cluster ? ProgramDialogServices.ShowClusterEditor : ProgramDialogServices.ShowFunctionEditor;
    if (!show) return;
    EditorStoredFlag = 0;
    EditFunctionNumber = n;
    if (cluster) {
        // Whichever member was selected, the cluster editor opens on the whole cluster.
        PlaceClusterEditor();
        EditFunctionNumber = n / 4 * 4;
        std::memcpy(EditBuffer, &CurrentImage.Functions[EditFunctionNumber], sizeof EditBuffer);
    } else {
        PlaceFunctionEditor();
        EditBuffer[0] = CurrentImage.Functions[n];
    }
    show();
    ActiveStatusBar = StatusBar1;
    if (EditorStoredFlag) ShowStoredFunction();
}

void TDlg_Program::BN_DeleteClick()
{
    const int row = SelectedListRow(this);
    if (row < 0) return;
    const int32_t n = GetRowFunctionNumber(row);
    if (n < 0) return;
    // A cluster goes as a whole; only the used words are cleared, the records keep their
    // contents until their numbers are used again.
    int32_t last = n;
    if (IsClusterMember(n)) {
        const int32_t base = n & ~3;
        for (int32_t k = base; k < base + 4; ++k) CurrentImage.Functions[k].Used = 0;
        last = base + 3;
    } else {
        CurrentImage.Functions[n].Used = 0;
    }
    RebuildFunctionRows();
    // The function that followed the deleted ones moves into their place and is selected; when
    // they ended the list, the new last row; none when the list is empty.
    int select = int(FunctionRows.size()) - 1;
    for (int32_t k = last + 1; k < FUNCTION_RECORD_COUNT; ++k) {
        if (FunctionRowIndex[k] >= 0) {
            select = FunctionRowIndex[k];
            break;
        }
    }
    FillFunctionGrid(STG_FuncTab);
    SelectGridRow(STG_FuncTab, select);
    EnableListButtons(this);
}

void TDlg_Program::STG_FuncTabClick()
{
    if (CurrentDataPath.SourceKind != SOURCE_DEVICE || FunctionRows.empty()) return;
    const int32_t n = FamilyFlag10 ? 0 : SelectedFunctionNumber(this);
    if (n < 0) return;
    if (IsClusterMember(n)) {
        // The first cluster is always taught; any other only while the device permits it and
        // function 0 is a cluster.
        const bool allowed = n / 4 == 0 || (RLTeachReady != 0 && IsFirstFunctionCluster());
        BN_Teach->setEnabled(allowed);
        if (FamilyFlag10) {
            BN_Teach_R->setEnabled(allowed);
            BN_Teach_L->setEnabled(BN_Teach_R->isEnabled());
        }
    } else if (IsFirstFunctionCluster()) {
        BN_Teach->setEnabled(RLTeachReady != 0);
    } else {
        BN_Teach->setEnabled(true);
    }
}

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
