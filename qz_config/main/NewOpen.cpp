// New and Open of a configuration, and the window switch to the settings dialog.
#include "config/ConfigFile.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "editors/UDlg_Program.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_SrcAuswahl.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "transfer/Transfer.h"

namespace {

// A question of a new configuration with three captioned buttons: 1 and the value of the chosen
// button (any answer but the second and third counts as the first), or 0 with nothing written
// when the box was closed without a button.
int AskNewFileQuestion(const std::u16string& text, const std::vector<std::u16string>& buttons, const int values[3],
                       int* answer)
{
    // ChooseButton returns a zero-based index, with -1 for a closed box, which has to be caught
    // before the index is used below.
    const int chosen = GetPrompts().ChooseButton(MsgKind::Question, u"", text, buttons);
    if (chosen == -1) return 0;
    *answer = values[chosen == 1 || chosen == 2 ? chosen : 0];
    return 1;
}

}  // namespace

// The values do not follow the order of the buttons: the second gives 4 and the third 1.
int AskNewFileVariant(int* variant)
{
    static const int variants[3] = {0, 4, 1};
    return AskNewFileQuestion(DiskText(188, true), {DiskText(189, true), u"Light", DiskText(190, true)}, variants,
                              variant);
}

// The third choice is 3 and not 2, so that bit 0 is set for it as well as for the second.
int AskNewFileOptions(int* options)
{
    static const int choices[3] = {0, 1, 3};
    return AskNewFileQuestion(DiskText(206, true), {DiskText(204, true), DiskText(205, true), u"WZ5LIN"}, choices,
                              options);
}

namespace {

// The questions of a new configuration and what they write into CurrentImage.
int AskNewConfiguration()
{
    // The answers go straight into CurrentImage, so a box closed halfway leaves what was written
    // before it; the 0 returned then keeps the settings dialog from opening.
    ConfigHeader& h = CurrentImage.Header;
    h.Variant = 0;
    int variant = 0;
    if (!AskNewFileVariant(&variant)) return 0;
    h.Variant = variant;
    // Of the three flags, variant 4 sets just FamilyFlag40, variant 1 just FamilyFlag10, and
    // variant 0 none.
    FamilyFlag10 = variant == 1 ? 1 : 0;
    FamilyFlag30 = (variant & 0x02) ? 1 : 0;
    FamilyFlag40 = (variant & 0x04) ? 1 : 0;
    // Variant 1 is complete without the second question and returns from this branch.
    if (variant == 1) {
        h.SetupFlag = 0;
        for (int i = 0; i < 4; ++i) InitFunctionRecord(h, CurrentImage.Functions[i]);
        // Has to follow the loop, because it flips the sign of the angle that InitFunctionRecord
        // left in the third record.
        CurrentImage.Functions[2].TeachAngle = -CurrentImage.Functions[2].TeachAngle;
        CurrentImage.Functions[0].Used = 1;
        SetSingleModeInputs(h);
        return 1;
    }
    if (variant == 4) {
        h.DefaultOut3Funktion = 8;
        h.DefaultOut4Funktion = 0;
        h.InFunc1 = 1;
        h.InFunc3 = 6;
    }
    int options = 0;
    if (!AskNewFileOptions(&options)) return 0;
    // Choices 1 and 3 both give 1, choice 0 gives 0 and keeps the angle and tolerance already in
    // the header.
    h.SetupFlag = options & 1;
    if (options == 1) {
        h.DefaultAngle = 100;
        h.DefaultTolerance = 1000;
    } else if (options == 3) {
        h.Position1 = 2500;
        h.Position2 = 10000;
        h.DefaultAngle = 10000;
        h.DefaultTolerance = 100;
        h.Scanner = 7;
        h.RotDir = 1;
        MainFlags.LinearPreset = 1;
    }
    return 1;
}

}  // namespace

// Control depends on SourceKind: a file is loaded, a device is uploaded, and anything else ends in
// 0.
int SelectAndLoadConfiguration(int newFlag)
{
    CurrentDataPath.UserSetNumber = 0;
    SaveToFileBarred = 0;
    MainFlags.LinearPreset = 0;
    if (newFlag) {
        CurrentDataPath.SourceKind = SOURCE_FILE;
        CurrentDataPath.FilePath = "NEWFILE";
        CurrentDataPath.NewFile = 1;
    } else {
        // Cleared before the dialog runs, so that a source from an earlier call cannot be taken
        // for a choice made now.
        CurrentDataPath.SourceKind = SOURCE_NONE;
        SourceDialogMode = 0;
        if (Dlg_SrcAuswahl) Dlg_SrcAuswahl->exec();
    }
    if (CurrentDataPath.SourceKind == SOURCE_FILE) {
        if (!LoadConfigFile(newFlag, &GlobalErrorInfo)) return 0;
        // The scanner list is needed just for the settings dialog; if building it fails, the whole
        // call fails although the file is loaded.
        if (WindowMode == 2 && MainCommands.BuildScannerList && !MainCommands.BuildScannerList(&GlobalErrorInfo))
            return 0;
        // The questions come after the load, so their answers replace loaded values. They set the
        // family flags themselves, which is why DeriveVariantFlags is left to the other files.
        if (CurrentDataPath.NewFile == 1) return AskNewConfiguration();
        DeriveVariantFlags();
        return 1;
    }
    if (CurrentDataPath.SourceKind == SOURCE_DEVICE) {
        if (!UploadConfiguration(&GlobalErrorInfo)) return 0;
        if (WindowMode == 2 && MainCommands.BuildScannerList && !MainCommands.BuildScannerList(&GlobalErrorInfo))
            return 0;
        return 1;
    }
    return 0;
}

void ShowProgramDialog(TFrm_Main* mainWindow)
{
    if (MainCommands.ShowProgramDialog) {
        // The settings dialog takes the main window's place and window state, and hands it back.
        if (Dlg_Program) {
            Dlg_Program->move(mainWindow->pos());
            Dlg_Program->setWindowState(mainWindow->windowState());
        }
        mainWindow->hide();
        MainCommands.ShowProgramDialog();
        // Directs status output back to this window's bar before the window reappears.
        ActiveStatusBar = mainWindow->StatusBar1;
        if (Dlg_Program) mainWindow->setWindowState(Dlg_Program->windowState());
        mainWindow->show();
    }
    // Stands outside the condition, so the mode returns to 1 even when no dialog is bound.
    WindowMode = 1;
}

void TFrm_Main::New1Click()
{
    // Must be set before loading, which builds the scanner list in mode 2 only.
    WindowMode = 2;
    if (SelectAndLoadConfiguration(1)) ShowProgramDialog(this);
}

void TFrm_Main::Open1Click()
{
    WindowMode = 2;
    if (SelectAndLoadConfiguration(0)) ShowProgramDialog(this);
    // From here on the steps run whether or not a configuration was opened, so notes and bars from
    // this attempt do not carry over to the next one.
    VersionFlags &= ~(VF_CONTENT_DROPPED | VF_DOWNLOAD_REFUSED);
    StatusRefreshRequest = 1;
    SaveToDeviceBarred = 0;
    SaveToFileBarred = 0;
}
