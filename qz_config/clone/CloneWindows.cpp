/*
 * Connects the clone functions to the Qt windows by filling the shared handler objects
 * MainCommands, CloneServices and CloneHeaderMemo. Handlers that use a window look up its global
 * pointer at each call and do nothing, or return an empty text, while it is null. Removal empties
 * the menu commands and resets the other two objects.
 */
#include "clone/CloneWindows.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "clone/CloneCommands.h"
#include "clone/CloneFile.h"
#include "clone/UDlg_CreateClone.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_About.h"
#include "texts/ui/QtPrompts.h"

void InstallCloneCommands()
{
    MainCommands.CreateClone = [] { M_CreateCloneClick(); };
    MainCommands.ProgramClone = [] { M_ProgramCloneClick(); };
    CloneServices.AskComment = AskCloneComment;
    CloneServices.ProgramVersionAndDate = [] {
        if (!Dlg_About) return std::u16string();
        return (Dlg_About->VersStr->text() + " " + Dlg_About->LDateStr->text()).toStdU16String();
    };
    CloneServices.EndOneClick = [](bool success) {
        // The status is stored before the window is closed, so it is already set when closing ends
        // the program.
        OneClickExitStatus = success ? 0 : 1;
        if (Frm_Main) Frm_Main->close();
    };
    CloneHeaderMemo.Clear = [] {
        if (Frm_Main) Frm_Main->M_CloneHeader->clear();
    };
    CloneHeaderMemo.Append = [](const std::u16string& line) {
        if (Frm_Main) Frm_Main->M_CloneHeader->appendPlainText(ToQString(line));
    };
    CloneHeaderMemo.SetShown = [](bool shown) {
        if (!Frm_Main) return;
        Frm_Main->M_CloneHeader->setVisible(shown);
        if (shown) Frm_Main->M_CloneHeader->raise();
    };
}

void RemoveCloneCommands()
{
    MainCommands.CreateClone = nullptr;
    MainCommands.ProgramClone = nullptr;
    CloneServices = TCloneServices{};
    CloneHeaderMemo = TCloneHeaderMemo{};
}
