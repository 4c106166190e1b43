// The program ends only when its main window closes: a message box answered while the settings
// dialog or manual mode stands in place of the hidden main window leaves the program running
// with that window open, and the box stands over that window. The whole program runs as it
// starts (its forms, its main loop, its own event loop) against the simulated device, with real
// message boxes and file dialogs that a user answers.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QPointer>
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
#include "testsupport/PlatformKeys.h"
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

// Counts the key events that reach a window or a control of it while that window is being
// deleted.
class KeysIntoAGoingWindow final : public QObject {
public:
    void Watch(QWidget* window)
    {
        window_ = window;
        handle_ = window->windowHandle();
        connect(window, &QObject::destroyed, this, [this] { going_ = true; });
        // Once its platform window is gone too, nothing of it is left to reach.
        connect(window->windowHandle(), &QObject::destroyed, this, [this] {
            going_ = false;
            window_ = nullptr;
            handle_ = nullptr;
        });
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (going_ && key &&
            (watched == handle_ || (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_)))
            ++count;
        return false;
    }
    int count = 0;

private:
    const QWidget* window_ = nullptr;  // only compared: it may be half destroyed
    const QObject* handle_ = nullptr;
    bool going_ = false;
};

// Save As into a file whose name the user starts to type, so that the file dialog's completion
// list opens, then Enter. The list closes, the dialog takes the name and is hidden, and the
// desktop gives the keyboard back to the hidden dialog, where the key's release arrives; then
// the dialog goes. The program goes on, with the file written.
TEST_F(ProgramKeepsRunning, AfterSaveAsWithEnterInTheFileDialogsCompletionList)
{
    // Two files that the typed start of the name completes.
    for (const char* name : {"BENCH1.CDX", "BENCH2.CDX"}) std::ofstream(appDir + "/CD_DATA/" + name) << "x";
    const std::string path = appDir + "/CD_DATA/BENCH.CDX";
    QPointer<QFileDialog> dialog;
    const auto completionList = [&dialog]() -> QWidget* {
        QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        return edit && edit->completer() ? edit->completer()->popup() : nullptr;
    };
    bool hiddenAtTheRelease = false;
    KeysIntoAGoingWindow intoTheGoingDialog;
    OpenFromTheDevice();
    SettingsDialogInFront([] { UserSession::Click(Dlg_Program->BN_SaveAs); });
    user.Then("the target choice", SourceChoiceInFront, [] { UserSession::Click(Dlg_SrcAuswahl->BN_File); });
    // The list opens only for names the dialog has already read from its folder.
    user.Then(
        "the file dialog with the folder read",
        [] {
            auto* d = UserSession::Front<QFileDialog>();
            auto* files = d ? d->findChild<QAbstractItemView*>(QStringLiteral("listView")) : nullptr;
            return files && files->model()->rowCount(files->rootIndex()) >= 2;
        },
        [&] {
            dialog = UserSession::Front<QFileDialog>();
            intoTheGoingDialog.Watch(dialog);
            QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("BENCH"));
        });
    user.Then(
        "the completion list open", [&] { return completionList() && completionList()->isVisible(); },
        [&] {
            PlatformPress(completionList()->windowHandle(), Qt::Key_Return, 90000);
            hiddenAtTheRelease = !dialog->isVisible();
            QApplication::setActiveWindow(dialog);
            PlatformRelease(dialog->windowHandle(), Qt::Key_Return, 90080);
        });
    user.AnswerBox(u"File save successfull!", QMessageBox::Ok);
    CloseTheSettingsDialogAndQuit();
    qApp->installEventFilter(&intoTheGoingDialog);
    EXPECT_TRUE(RunProgram()) << user.Report();
    qApp->removeEventFilter(&intoTheGoingDialog);
    EXPECT_TRUE(hiddenAtTheRelease);
    // The release that came after the dialog was hidden never reaches it while it is deleted.
    EXPECT_EQ(intoTheGoingDialog.count, 0);
    EXPECT_TRUE(fs::exists(path));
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
