// The program ends only when its main window closes: a message box answered while the settings
// dialog or manual mode stands in place of the hidden main window leaves the program running
// with that window open, and the box stands over that window. The whole program runs as it
// starts (its forms, its main loop, its own event loop) against the simulated device, with real
// message boxes and file dialogs that a user answers.
#include <QComboBox>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "LinkFixture.h"
#include "ProgramSession.h"
#include "config/ConfigImage.h"
#include "diag/DiagnosticService.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/UDlg_SrcAuswahl.h"
#include "manual/UDlg_ManualX.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

namespace fs = std::filesystem;

namespace {

class ProgramKeepsRunning : public ProgramSession {
protected:
    void SetUp() override
    {
        ProgramSession::SetUp();
        fs::create_directories(fs::path(appDir) / "Diagnostic");
    }

    // The settings dialog is still open; the user closes it and then quits from the main window.
    void CloseTheSettingsDialogAndQuit()
    {
        SettingsDialogInFront([] { UserSession::Click(Dlg_Program->BN_Close); });
        Quit();
    }

    // The device's configuration, written into a file of the program's data folder.
    std::string DeviceConfigurationFile()
    {
        GoOnline();
        EXPECT_EQ(LoadFromDeviceThroughSourceChoice(), 1);
        const std::string path = appDir + "/CD_DATA/FROMDEV.CDX";
        EXPECT_TRUE(WriteConfigFile(path, CurrentImage));
        return path;
    }

    static QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
};

TEST_F(ProgramKeepsRunning, AfterTheFileSavedMessageOfSaveAs)
{
    const std::string path = appDir + "/CD_DATA/BENCH.CDX";
    std::string parent;
    OpenFromTheDevice();
    SettingsDialogInFront([] { UserSession::Click(Dlg_Program->BN_SaveAs); });
    user.Then("the target choice", SourceChoiceInFront, [] { UserSession::Click(Dlg_SrcAuswahl->BN_File); });
    user.AnswerFileDialog(QString::fromStdString(path));
    user.AnswerBox(u"File save successfull!", QMessageBox::Ok, &parent);
    CloseTheSettingsDialogAndQuit();
    EXPECT_TRUE(RunProgram()) << user.Report();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(parent, "Dlg_Program");
}

TEST_F(ProgramKeepsRunning, AfterSaveAsIntoTheDeviceOfAConfigurationFromAFile)
{
    const std::string file = DeviceConfigurationFile();
    std::string savedParent, resetParent;
    OpenFromTheMainWindow();
    user.Then("the source choice", SourceChoiceInFront, [] { UserSession::Click(Dlg_SrcAuswahl->BN_File); });
    user.AnswerFileDialog(QString::fromStdString(file));
    SettingsDialogInFront([] { UserSession::Click(Dlg_Program->BN_SaveAs); });
    user.Then(
        "the target choice with the device button enabled",
        [] { return SourceChoiceInFront() && Dlg_SrcAuswahl->BN_QZ_Talvo->isEnabled(); },
        [] { UserSession::Click(Dlg_SrcAuswahl->BN_QZ_Talvo); });
    // A configuration from a file always asks before it goes into the device.
    user.AnswerBox(
        "the scanner question",
        [] { return Q(FormatText(DiskText(229, false), {ToU16(Dlg_Program->CB_GS_Scanner->currentText())})); },
        QMessageBox::Yes);
    user.AnswerBox(DiskText(171, false), QMessageBox::Ok, &savedParent);
    user.AnswerBox(StatText(28), QMessageBox::No, &resetParent);
    CloseTheSettingsDialogAndQuit();
    EXPECT_TRUE(RunProgram()) << user.Report();
    EXPECT_EQ(savedParent, "Dlg_Program");
    EXPECT_EQ(resetParent, "Dlg_Program");
}

TEST_F(ProgramKeepsRunning, AfterTheGeneralSettingsWereSentOnThePageChange)
{
    std::u16string question;
    JoinStatTexts(question, 3, 51, 52, 53);
    std::string questionParent, savedParent;
    OpenFromTheDevice();
    SettingsDialogInFront([] {
        UserSession::ClickTab(Dlg_Program->PGC_Settings, PAGE_GLOBAL_SETTINGS);
        // The other rotation direction.
        for (QRadioButton* b : Dlg_Program->RBG_GS_RotDir->findChildren<QRadioButton*>())
            if (!b->isChecked()) {
                UserSession::Click(b);
                break;
            }
    });
    SettingsDialogInFront([] { UserSession::ClickTab(Dlg_Program->PGC_Settings, PAGE_TOOL_SETTINGS); });
    user.AnswerBox(question, QMessageBox::Yes, &questionParent);
    user.AnswerBox(DiskText(171, false), QMessageBox::Ok, &savedParent);
    SettingsDialogInFront([] { EXPECT_EQ(Dlg_Program->PGC_Settings->currentIndex(), int(PAGE_TOOL_SETTINGS)); });
    CloseTheSettingsDialogAndQuit();
    EXPECT_TRUE(RunProgram()) << user.Report();
    EXPECT_EQ(questionParent, "Dlg_Program");
    EXPECT_EQ(savedParent, "Dlg_Program");
}

TEST_F(ProgramKeepsRunning, AfterTheErrorBufferWasSavedInManualMode)
{
    const std::string path = appDir + "/Diagnostic/ERRORS.TXT";
    std::string parent;
    model->Locked([](qzsim::DeviceModel& m) {
        m.Extension<qzsim::DiagnosticService>()->FillErrorBuffer(6, 3);
        return 0;
    });
    user.Then(
        "the main window online",
        [] {
            return Frm_Main && Frm_Main->isVisible() && !QApplication::activeModalWidget() &&
                   LinkState.DeviceAvailable && Frm_Main->ManualMode1->isEnabled();
        },
        [] { Frm_Main->ManualMode1->trigger(); });
    // The simulated device holds no function: a note before manual mode opens.
    user.AnswerBox(StatText(14), QMessageBox::Ok);
    user.ExpectInFront(
        "manual mode", [] { return Dlg_ManualX; },
        [] { UserSession::ClickTab(Dlg_ManualX->PGC_ManualX, MANUAL_PAGE_ERRORBUF); });
    // Save is offered once the error buffer was read.
    user.Then(
        "manual mode with the error buffer read",
        [] { return UserSession::Front<QDialog>() == Dlg_ManualX && Dlg_ManualX->BN_SaveErrBuf->isEnabled(); },
        [] { UserSession::Click(Dlg_ManualX->BN_SaveErrBuf); });
    user.AnswerInputBox("bench check");
    user.AnswerFileDialog(QString::fromStdString(path));
    user.AnswerBox(DiskText(414, false), QMessageBox::Ok, &parent);
    user.ExpectInFront(
        "manual mode, still open", [] { return Dlg_ManualX; }, [] { Dlg_ManualX->close(); });
    Quit();
    EXPECT_TRUE(RunProgram()) << user.Report();
    EXPECT_EQ(parent, "Dlg_ManualX");
    std::ifstream saved(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("bench check"), std::string::npos);
}

}  // namespace
