// Start-up: the command line, the forms in their order, the main window's first state, the
// second instance, and the key hook.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "InstanceLock.h"
#include "MainFixture.h"
#include "cluster/UDlg_PrgCluster.h"
#include "clone/UDlg_CreateClone.h"
#include "editors/UDlg_Program.h"
#include "link/MessageQueue.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/UDlg_About.h"
#include "setup/SetupWizard.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {

class StartUp : public MainFixture {
protected:
    bool WithDevice() override { return false; }
};

TEST_F(StartUp, FormsAreCreatedInTheirOrderWithTheMainWindowFirst)
{
    const QStringList expected = {"Frm_Main",           "Dlg_AdvancedOptions", "Dlg_Program",     "Dlg_SrcAuswahl",
                                  "Dlg_About",          "Dlg_ProgressBar",     "Dlg_StatusBox",   "Dlg_PrgCluster",
                                  "Dlg_ManualX",        "Dlg_Language",        "Dlg_ScanParAusw", "PasswordDlg",
                                  "Frm_Message",        "Dlg_PrgFunction",     "Dlg_CreateClone", "Dlg_Setup_3Tool",
                                  "Dlg_Setup_1Tool_M1", "Dlg_Setup_1Tool_M2",  "Dlg_SystemInfo",  "Dlg_Area"};
    EXPECT_EQ(FormCreationOrder, expected);
    // The table keeps every form's place; those of subsystems not in this build stay empty.
    ASSERT_EQ(kFormInstanceCount, 21);
    EXPECT_STREQ(FormInstances[0].name, "Frm_Main");
    EXPECT_EQ(FormInstances[0].form, Frm_Main);
    EXPECT_STREQ(FormInstances[10].name, "Dlg_ScannerFull");
    EXPECT_STREQ(FormInstances[20].name, "Dlg_Area");
    EXPECT_EQ(FormInstances[4].form, Dlg_About);
    EXPECT_EQ(FormInstances[2].form, Dlg_Program);
    EXPECT_EQ(FormInstances[7].form, Dlg_PrgCluster);
    EXPECT_EQ(FormInstances[15].form, static_cast<QWidget*>(Dlg_CreateClone));
    EXPECT_EQ(FormInstances[16].form, static_cast<QWidget*>(ProgramDialogServices.SetupWizards[2]));
    EXPECT_EQ(FormInstances[18].form, static_cast<QWidget*>(ProgramDialogServices.SetupWizards[1]));
}

TEST_F(StartUp, MainWindowStartsOfflineWithLocalisedMenuAndTimerAt700)
{
    EXPECT_EQ(AppFolder, appDir + "/");
    EXPECT_EQ(Frm_Main->File1->title(), ToQString(DiskText(1, false)));
    EXPECT_EQ(Frm_Main->About1->text(), ToQString(DiskText(17, false)));
    EXPECT_FALSE(Frm_Main->SetupMenuEnabled());
    EXPECT_FALSE(Frm_Main->Scanner1->isEnabled());
    EXPECT_FALSE(Frm_Main->M_ClearEEPROM->isVisible());
    EXPECT_FALSE(Frm_Main->FSWUpdate1->isEnabled());
    EXPECT_TRUE(Frm_Main->New1->isEnabled());
    EXPECT_TRUE(Frm_Main->Open1->isEnabled());
    EXPECT_EQ(Frm_Main->Timer1.interval(), 700);
    EXPECT_EQ(ActiveStatusBar, Frm_Main->StatusBar1);
    for (int panel : {3, 4, 5}) EXPECT_EQ(Frm_Main->StatusBar1->PanelText(panel), "-----");
    // The 800-pixel window scales the bar by 1.25: panel 0 232 -> 290, the bar 20 -> 26.
    EXPECT_EQ(Frm_Main->StatusBar1->PanelWidth(0), 290);
    EXPECT_EQ(Frm_Main->StatusBar1->PanelWidth(7), 30);
    EXPECT_EQ(Frm_Main->StatusBar1->height(), 26);
    EXPECT_EQ(Frm_Main->SavedPanelWidths[0], 290);
}

TEST_F(StartUp, ShownWindowKeepsEveryPanelInsideTheBar)
{
    Frm_Main->show();
    QApplication::processEvents();
    TStatusBar* bar = Frm_Main->StatusBar1;
    EXPECT_EQ(bar->width(), Frm_Main->width());
    EXPECT_EQ(bar->PanelWidth(0), 290);
    EXPECT_EQ(bar->PanelWidth(1), 31);
    EXPECT_LE(bar->PanelRect(7).right(), bar->width());
    EXPECT_GE(bar->PanelRect(8).width(), 25);
}

TEST_F(StartUp, NoDeviceMeansOneOpenAttemptPerTickAndNothingShown)
{
    for (int i = 0; i < 3; ++i) Frm_Main->Timer1Timer();
    EXPECT_EQ(Frm_Main->Timer1.interval(), 700);
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(Frm_Main->StatusBar1->PanelText(4), "-----");
}

TEST_F(StartUp, CommandLineSwitchesToOneClickCloneModeAndKeepsTheFirstArgument)
{
    TakeCommandLine({"/data/a.clns", "second"});
    EXPECT_EQ(OneClickCloneMode, 1);
    EXPECT_EQ(CommandLineFile, "/data/a.clns");
    TakeCommandLine({});
    EXPECT_EQ(OneClickCloneMode, 0);
    EXPECT_EQ(CommandLineFile, "");
}

TEST_F(StartUp, SecondInstanceShowsItsErrorAndDoesNotRun)
{
    // Another process holds the instance lock; this one starts the program.
    DestroyForms();
    ReleaseInstanceLock();
    qzplatform::InstanceLock running;
    ASSERT_TRUE(running.Acquire(qzplatform::InstanceLockPath("QZ_TALVO_9_HOST")));
    prompts->Clear();
    bool started = true;
    EXPECT_EQ(RunQzConfig(TestApp(), false, &started), 1);
    EXPECT_FALSE(started);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].caption, u"Error");
    EXPECT_EQ(prompts->shown[0].text, SectionText(39, u"ERR_HOST", 80));
    EXPECT_EQ(prompts->shown[0].buttons, MsgButtons::Ok);
    // The refused start removed its own forms.
    EXPECT_EQ(Frm_Main, nullptr);
}

TEST_F(StartUp, LockFolderOthersCanWriteIsAClearErrorAndDoesNotRun)
{
    DestroyForms();
    ReleaseInstanceLock();
    std::filesystem::permissions(lockDir, std::filesystem::perms(0777));
    prompts->Clear();
    bool started = true;
    EXPECT_EQ(RunQzConfig(TestApp(), false, &started), 1);
    EXPECT_FALSE(started);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, FormatText(SectionText(132, u"ERR_HOST", 80),
                                                 {Utf8ToUtf16(lockDir + ": can be written by other users")}));
    EXPECT_EQ(Frm_Main, nullptr);
    std::filesystem::permissions(lockDir, std::filesystem::perms(0700));
}

// The program started as an unattended caller starts it, with a clone file on its command line
// and the event loop to run, while another instance runs or the lock folder is unsafe: the start
// is refused after its box, nothing is programmed, and the exit status says it failed. Without
// a clone file a refused start fails as well.
TEST_F(StartUp, ARefusedStartEndsWithAFailureStatusAlsoInOneClickCloneMode)
{
    std::filesystem::create_directories(appDir + "/QZ9_Clones");
    const QString clone = QString::fromStdString(appDir + "/QZ9_Clones/unit.clns");
    std::ofstream(clone.toStdString()) << "not programmed";
    struct Case {
        const char* name;
        QStringList arguments;
        bool unsafeFolder;
    } cases[] = {
        {"one-click clone mode, another instance runs", {clone}, false},
        {"one-click clone mode, a lock folder others can write", {clone}, true},
        {"the normal start, another instance runs", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Frm_Main) DestroyForms();
        ReleaseInstanceLock();
        qzplatform::InstanceLock running;
        if (c.unsafeFolder)
            std::filesystem::permissions(lockDir, std::filesystem::perms(0777));
        else
            ASSERT_TRUE(running.Acquire(qzplatform::InstanceLockPath("QZ_TALVO_9_HOST")));
        prompts->Clear();
        prompts->Answer(MsgResult::Ok);
        bool started = true;
        EXPECT_EQ(RunQzConfig(TestApp(), c.arguments, true, &started), 1);
        EXPECT_FALSE(started);
        EXPECT_EQ(OneClickCloneMode, c.arguments.isEmpty() ? 0 : 1);
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown[0].caption, u"Error");
        EXPECT_EQ(Frm_Main, nullptr);
        std::filesystem::permissions(lockDir, std::filesystem::perms(0700));
    }
}

TEST_F(StartUp, OnlyARealKeyReleaseEndsAStepStartedByKey)
{
    StepState = 2;
    QWidget target;
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&target, &repeated);
    EXPECT_EQ(StepState, 2);
    EXPECT_EQ(MessageQueue.Count, 0);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_EQ(StepState, 0);
    ASSERT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][1], 0xBB);
    EXPECT_EQ(MessageQueue.Slots[0][2], 0x02);
    EXPECT_EQ(MessageQueue.Slots[0][3], 0x37);
    EXPECT_EQ(MessageQueue.Slots[0][4], 5);
    // Stepping with the mouse held: a key release queues nothing.
    StepState = 1;
    QApplication::sendEvent(&target, &release);
    EXPECT_EQ(MessageQueue.Count, 1);
}

// A failure that escapes the program's run is shown to the user while the application still
// stands, and the process ends with an exit code that says it failed.
TEST_F(StartUp, AFailureThatEndsTheRunIsShownAndEndsWithExitCodeOne)
{
    const int code = RunReportingFailure([]() -> int { throw std::runtime_error("disk full"); });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
    EXPECT_EQ(prompts->shown[0].text, u"disk full");
    EXPECT_EQ(RunReportingFailure([] { return 0; }), 0);
    EXPECT_EQ(prompts->shown.size(), 1u);
}

}  // namespace
