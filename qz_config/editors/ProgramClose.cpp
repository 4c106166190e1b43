// The settings dialog's closing (the question on unsaved changes, also before manual mode), its
// modal run, the return to the function list with changed general settings, and the switch to
// manual mode and back.
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <cstring>

#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_SrcAuswahl.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/Transfer.h"

namespace {

bool NewConfiguration() { return CurrentDataPath.SourceKind == SOURCE_FILE && CurrentDataPath.FilePath == "NEWFILE"; }

// The edits are dropped: the image as saved, and the list that shows it.
void DropChanges()
{
    CurrentImage = SavedImage;
    RebuildFunctionRows();
}

}  // namespace

int AskSaveOnClose(TDlg_Program* d)
{
    CopyFormToImage(d, &CurrentImage);
    const bool changed = ImageChanged();
    VersionFlags &= ~(VF_CONTENT_DROPPED | VF_DOWNLOAD_REFUSED);
    StatusRefreshRequest = 1;
    if (!changed || (!ManualModeRequest && d->ModalResult != 1 && d->ModalResult != 2)) return 1;
    CheckEditRangesWord(d);

    MsgResult answer = MsgResult::Yes;
    if (ManualModeRequest) {
        std::u16string text;
        JoinStatTexts(text, 2, 49, 50);
        answer = GetPrompts().MessageBox(MsgKind::Warning, u"", text, MsgButtons::YesCancel);
    } else if (!OpenedFromManualMode) {
        answer = GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(250, false), MsgButtons::YesNoCancel);
    }
    if (answer == MsgResult::No) {
        DropChanges();
        return 1;
    }
    if (answer != MsgResult::Yes) return 0;

    if (CurrentDataPath.SourceKind == SOURCE_DEVICE && ScannerTypeChanged() && !ScannerChangeConfirmed(d)) return 0;
    // A failed save has been reported; the edits stay for another try.
    if (!SaveConfiguration(0, 0, &SaveErrorInfo)) return 0;
    SavedImage = CurrentImage;
    if (!SetupGeometryToReadBack()) return 1;
    if (ReadBackSetupGeometry() != 0) return 1;
    if (SaveErrorInfo.code != 0) return 0;
    GetPrompts().MessageBox(MsgKind::Warning, u"", DiskText(207, false), MsgButtons::Ok);
    return 1;
}

int AskSaveNewFile(TDlg_Program* d)
{
    CopyFormToImage(d, &CurrentImage);
    CheckEditRangesWord(d);
    const MsgResult answer =
        GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(250, false), MsgButtons::YesNoCancel);
    if (answer == MsgResult::No) {
        DropChanges();
        return 1;
    }
    if (answer != MsgResult::Yes || !Dlg_SrcAuswahl) return 0;
    // The file dialog of the source dialog, without the source dialog itself.
    SourceDialogMode = 1;
    FileDialogResult = 0;
    Dlg_SrcAuswahl->SaveDialogFolder = AppFolder + "CD_DATA";
    Dlg_SrcAuswahl->setWindowTitle(WindowCaption(ToQString(DiskText(154, false))));
    Dlg_SrcAuswahl->BN_FileClick();
    // Cancelled, or the save failed (reported): the dialog stays open with the edits.
    if (FileDialogResult != 1 || !SaveConfiguration(0, 0, &SaveErrorInfo)) return 0;
    SavedImage = CurrentImage;
    return 1;
}

bool TDlg_Program::FormCloseQuery(int modalResult)
{
    ModalResult = modalResult;
    const bool canClose = (NewConfiguration() ? AskSaveNewFile(this) : AskSaveOnClose(this)) != 0;
    ModalResult = 0;
    return canClose;
}

void TDlg_Program::done(int result)
{
    // One close request at a time: another one while the question is open waits for its answer.
    if (closeQueryRunning_) return;
    closeQueryRunning_ = true;
    QPointer<TDlg_Program> self(this);
    const bool canClose = FormCloseQuery(result);
    if (!self) return;
    closeQueryRunning_ = false;
    if (!canClose) return;
    QDialog::done(result);
    if (modalLoop_) modalLoop_->exit(result);
}

void TDlg_Program::closeEvent(QCloseEvent* event)
{
    // The window's close box: a close request with the modal result "cancel".
    event->ignore();
    done(2);
}

int TDlg_Program::ShowModal()
{
    FormActivate();
    KeepUnbuiltCommandsDisabled();
    // The modal run ends only through a close that the close query allowed: hiding the dialog
    // (manual mode takes its place) does not end it.
    setResult(0);
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    QEventLoop* outer = modalLoop_;
    modalLoop_ = &loop;
    QPointer<TDlg_Program> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (!self) return 0;
    modalLoop_ = outer;
    return result();
}

void TDlg_Program::ShowPage(int index)
{
    const QSignalBlocker quiet(PGC_Settings);
    PGC_Settings->setCurrentIndex(index);
}

void TDlg_Program::ShowCaption()
{
    setWindowTitle(WindowCaption(ToQString(GetDiskText(145, true)) + QStringLiteral(" / ") +
                                 ToQString(GetDiskText(146, true)) + ToQString(GetDataSourceSuffix())));
}

void TDlg_Program::PGC_SettingsChange()
{
    const int page = PGC_Settings->currentIndex();
    if (page == PAGE_TOOL_SETTINGS) STG_FuncTab->horizontalScrollBar()->setValue(0);
    if (page == PAGE_TOOL_SETTINGS && CurrentDataPath.SourceKind == SOURCE_DEVICE && IsHeaderChanged(this)) {
        std::u16string text;
        JoinStatTexts(text, 3, 51, 52, 53);
        const MsgResult answer = GetPrompts().MessageBox(MsgKind::Warning, u"", text, MsgButtons::YesNoCancel);
        if (answer == MsgResult::Yes) {
            CopyFormToImage(this, &CurrentImage);
            bool save = true;
            bool scannerDeclined = false;
            if (ScannerTypeChanged()) {
                const MsgResult scanner = ConfirmScannerChange(this);
                scannerDeclined = scanner == MsgResult::No;
                if (!scannerDeclined) SaveResetState = 2;
                save = scanner == MsgResult::Yes;
            }
            // The general settings alone go to the device; function changes stay unsaved.
            if (save && SaveConfiguration(0, 1, &SaveErrorInfo)) {
                std::memcpy(&SavedImage.Header, &CurrentImage.Header, sizeof SavedImage.Header);
            } else {
                // Only the header is taken back: the function edits stay.
                std::memcpy(&CurrentImage.Header, &SavedImage.Header, sizeof CurrentImage.Header);
                ShowPage(scannerDeclined ? PAGE_GLOBAL_SETTINGS : LastSettingsPage);
            }
        } else if (answer == MsgResult::No) {
            ShowPage(LastSettingsPage);
        } else {
            ShowPage(LastSettingsPage);
            CopyImageToForm(this);
        }
    }
    LastSettingsPage = PGC_Settings->currentIndex();
}

void TDlg_Program::BN_ManualModeClick()
{
    ManualModeRequest = 1;
    if (AskSaveOnClose(this)) {
        if (MainCommands.ManualMode) MainCommands.ManualMode();
        // What the device reported while manual mode ran is the device's own: no unsaved change.
        for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) {
            SavedImage.Functions[n].Counter = CurrentImage.Functions[n].Counter;
            SavedImage.Functions[n].ObjectAngle = CurrentImage.Functions[n].ObjectAngle;
        }
        CopyImageToForm(this);
        if (!FamilyFlag10) FillFunctionGrid(STG_FuncTab);
        FormActivate();
        KeepUnbuiltCommandsDisabled();
    }
    ManualModeRequest = 0;
}
