#pragma once
// The whole program run as it starts (its forms, its main loop, its own event loop) against the
// fixture's simulated device, while a user plays the steps through the main window.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <string>
#include <utility>

#include "MainFixture.h"
#include "UserSession.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/UDlg_SrcAuswahl.h"
#include "texts/ui/QtPrompts.h"

class ProgramSession : public MainFixture {
protected:
    // Ends the fixture's own forms and starts the program anew, with its own clock (its waits end
    // by themselves), while `user` plays its steps; true when every step ran before the program
    // ended. With `realBoxes` the program shows real message boxes and file dialogs, which the
    // user answers; otherwise the fixture's scripted prompts answer them.
    bool RunProgram(bool realBoxes = true)
    {
        EndFormsForANewStart();
        SetTickSource(nullptr);
        QtPrompts real;
        Prompts* scripted = realBoxes ? SetPrompts(&real) : nullptr;
        bool started = false;
        const bool all = user.Run([&] { RunQzConfig(TestApp(), true, &started); });
        if (scripted) SetPrompts(scripted);
        return started && all;
    }

    // From the main window once the device is online: Open.
    void OpenFromTheMainWindow()
    {
        user.Then(
            "the main window online",
            [] {
                return Frm_Main && Frm_Main->isVisible() && !QApplication::activeModalWidget() &&
                       LinkState.DeviceAvailable;
            },
            [] { Frm_Main->Open1->trigger(); });
    }
    // Open, the device in the source choice, and the settings dialog with its configuration.
    void OpenFromTheDevice()
    {
        OpenFromTheMainWindow();
        user.Then(
            "the source choice with the device button enabled",
            [] { return SourceChoiceInFront() && Dlg_SrcAuswahl->BN_QZ_Talvo->isEnabled(); },
            [] { UserSession::Click(Dlg_SrcAuswahl->BN_QZ_Talvo); });
    }
    static bool SourceChoiceInFront() { return Dlg_SrcAuswahl && UserSession::Front<QDialog>() == Dlg_SrcAuswahl; }
    void SettingsDialogInFront(const std::string& what, std::function<void()> act)
    {
        user.ExpectInFront(
            what.empty() ? "the settings dialog" : "the settings dialog (" + what + ")", [] { return Dlg_Program; },
            std::move(act));
    }
    void SettingsDialogInFront(std::function<void()> act) { SettingsDialogInFront("", std::move(act)); }
    // Back in the main window, the user quits.
    void Quit()
    {
        user.Then(
            "the main window back",
            [] { return Frm_Main && Frm_Main->isVisible() && !QApplication::activeModalWidget(); },
            [] { Frm_Main->Quit1->trigger(); });
    }

    UserSession user;
};
