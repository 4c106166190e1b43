// The settings dialog's commands on the configuration as a whole: Print, Save and Save As, with
// the question before a device save that changes the scanner type.
#include <QComboBox>
#include <QPrinter>
#include <QPushButton>
#include <cstring>

#include "config/ConfigImage.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/UDlg_SrcAuswahl.h"
#include "scanner/ScannerState.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/Transfer.h"

namespace {

bool NewConfiguration() { return CurrentDataPath.SourceKind == SOURCE_FILE && CurrentDataPath.FilePath == "NEWFILE"; }

}  // namespace

bool ImageChanged() { return std::memcmp(&CurrentImage, &SavedImage, sizeof CurrentImage) != 0; }

bool ScannerTypeChanged() { return CurrentImage.Header.Scanner != SavedImage.Header.Scanner; }

bool HeaderScannerIsLinear(int32_t code)
{
    // The user scanner sets (codes from 128) count as not linear.
    return code >= 0 && code < 128 && ScannerIsLinear(code);
}

MsgResult ConfirmScannerChange(TDlg_Program* d)
{
    // The scanner's name comes from the device: it fills the text's placeholder as it stands.
    const std::u16string text = FormatText(DiskText(229, false), {ToU16(d->CB_GS_Scanner->currentText())});
    return GetPrompts().MessageBox(MsgKind::Warning, u"", text, MsgButtons::YesNo);
}

bool ScannerChangeConfirmed(TDlg_Program* d)
{
    const MsgResult answer = ConfirmScannerChange(d);
    if (answer == MsgResult::No) {
        d->ShowPage(PAGE_GLOBAL_SETTINGS);
        return false;
    }
    SaveResetState = 2;
    return answer == MsgResult::Yes;
}

int32_t ReadBackSetupGeometry()
{
    const int32_t v = ReadSetupGeometry(&SaveErrorInfo, 1);
    if (SaveErrorInfo.code == 0) {
        // The values are the device's own: they count as saved.
        SavedImage.Header.VertDistance = CurrentImage.Header.VertDistance;
        SavedImage.Header.RefAngle90 = CurrentImage.Header.RefAngle90;
        SavedImage.Header.RefToolLength = CurrentImage.Header.RefToolLength;
    }
    return v;
}

bool SetupGeometryToReadBack()
{
    const ConfigHeader& h = CurrentImage.Header;
    return CurrentDataPath.SourceKind == SOURCE_DEVICE && h.SetupFlag != 0 && !HeaderScannerIsLinear(h.Scanner);
}

void TDlg_Program::BN_PrintClick()
{
    // Print never pretends: without the print-out there is nothing to print.
    if (!ProgramDialogServices.PrintConfiguration) return;
    // The print-out sees the settings as the dialog shows them; CurrentImage and SavedImage
    // stay as they are.
    PrintImage = CurrentImage;
    CopyFormToImage(this, &PrintImage);
    QPrinter printer(QPrinter::HighResolution);
    if (!GetPrompts().ChoosePrinter(printer)) return;
    ProgramDialogServices.PrintConfiguration(printer);
}

void TDlg_Program::BN_SaveClick()
{
    // A configuration that was never saved needs a target first.
    if (NewConfiguration()) {
        BN_SaveAsClick();
        return;
    }
    CopyFormToImage(this, &CurrentImage);
    VersionFlags &= ~(VF_CONTENT_DROPPED | VF_DOWNLOAD_REFUSED);
    StatusRefreshRequest = 1;
    if (!ImageChanged()) return;
    if (CurrentDataPath.SourceKind == SOURCE_DEVICE && ScannerTypeChanged() && !ScannerChangeConfirmed(this)) return;
    if (SaveConfiguration(0, 0, &SaveErrorInfo)) SavedImage = CurrentImage;
}

void TDlg_Program::BN_SaveAsClick()
{
    CopyFormToImage(this, &CurrentImage);
    SourceDialogMode = 1;
    SavedDataPath = CurrentDataPath;
    FileDialogResult = 0;
    if (Dlg_SrcAuswahl) Dlg_SrcAuswahl->exec();
    if (FileDialogResult == 1) {
        // Into the device: ask when the scanner type changes, and always for a configuration that
        // came from a file.
        bool save = true;
        if (CurrentDataPath.SourceKind == SOURCE_DEVICE &&
            (SavedDataPath.SourceKind == SOURCE_FILE || ScannerTypeChanged()))
            save = ScannerChangeConfirmed(this);
        if (save && SaveConfiguration(1, 0, &SaveErrorInfo)) {
            SavedImage = CurrentImage;
            if (SetupGeometryToReadBack()) {
                if (ReadBackSetupGeometry() != 0) {
                    ShowSetupGeometry(this);
                } else if (SaveErrorInfo.code != 0) {
                    // Shown by the read-back; the target was not confirmed.
                    CurrentDataPath = SavedDataPath;
                } else {
                    GetPrompts().MessageBox(MsgKind::Warning, u"", DiskText(207, false), MsgButtons::Ok);
                    ShowPage(PAGE_SETUP);
                }
            }
            ShowCaption();
        } else {
            CurrentDataPath = SavedDataPath;
        }
    }
    EnableListButtons(this);
}
