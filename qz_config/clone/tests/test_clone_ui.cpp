// The clone functions in the program's windows: the comment dialog, the two menu entries, the
// header preview in the main window, and one-click clone mode from its start with a file to
// the program's end, against a simulated device with the real loader.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>

#include "DemoProgram.h"
#include "FirmwareDevice.h"
#include "MainFixture.h"
#include "RealFileDialogs.h"
#include "RuntimeFolder.h"
#include "clone/CloneCommands.h"
#include "clone/CloneFile.h"
#include "clone/UDlg_CreateClone.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "LinkFixture.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/Transfer.h"
#include "update/LoaderRuns.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CloneWindows : public MainFixture {
protected:
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile("demo"); }
    void SetUp() override
    {
        MainFixture::SetUp();
        device = qzsim::FirmwareDevice::Install(*model);
        // The loader and the device take real time.
        SetTickSource(nullptr);
        ASSERT_FALSE(CopyDemoProgram(appDir + "/", {"QZ9_FirmLoad", "QZ9_FSW", "QZ9_Clones"}).empty());
    }
    // Answers the comment dialog when it shows: Yes, or its close box.
    static void AnswerCommentDialog(bool yes, const QString& typed = {})
    {
        WhenCommentDialogShows([yes, typed] {
            if (!typed.isEmpty()) {
                Dlg_CreateClone->EB_Comment->clear();
                QTest::keyClicks(Dlg_CreateClone->EB_Comment, typed);
            }
            if (yes)
                QTest::keyClick(Dlg_CreateClone->EB_Comment, Qt::Key_Return);
            else
                Dlg_CreateClone->close();
        });
    }
    // Runs `f` once the comment dialog is open (the device transactions before it process
    // events too, so a plain single shot could come too early).
    static void WhenCommentDialogShows(std::function<void()> f)
    {
        auto* timer = new QTimer(Dlg_CreateClone);
        QObject::connect(timer, &QTimer::timeout, [timer, f] {
            if (!Dlg_CreateClone->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            f();
        });
        timer->start(10);
    }
    // A clone of the device through the menu entry.
    std::string CreateCloneFromMenu()
    {
        const std::string path = appDir + "/QZ9_Clones/unit.clns";
        prompts->Answer(MsgResult::Ok);
        prompts->AnswerFile(path);
        AnswerCommentDialog(true, "Line 7");
        Frm_Main->M_CreateClone->trigger();
        return path;
    }
    // Starts the program again as with `arguments` on its command line.
    void Restart(const QStringList& arguments)
    {
        EndFormsForANewStart();
        TakeCommandLine(arguments);
        CreateForms();
        Frm_Main->Timer1.stop();
        Frm_Main->show();
    }
    // Ticks until one-click clone mode has asked its question and run (bounded).
    void RunOneClick()
    {
        for (int i = 0; i < 200; ++i) {
            Tick();
            for (const auto& s : prompts->shown)
                if (s.buttons == MsgButtons::OkCancel) return;
            WaitReport(100);
        }
        ADD_FAILURE() << "one-click clone mode did not start";
    }

    std::shared_ptr<qzsim::FirmwareDevice> device;
};

TEST_F(CloneWindows, TheCommentDialogsCaptionsLimitAndButtons)
{
    TDlg_CreateClone& d = *Dlg_CreateClone;
    EXPECT_EQ(d.windowTitle(), ToQString(DiskText(322, true)));
    EXPECT_EQ(d.Label1->text(), ToQString(DiskText(323, false)));
    EXPECT_EQ(d.BN_QZ_Talvo->text(), ToQString(DiskText(343, false)));
    EXPECT_TRUE(d.BN_QZ_Talvo->text().contains('&'));
    EXPECT_EQ(d.BN_File->text(), ToQString(DiskText(344, false)));
    EXPECT_TRUE(d.BN_QZ_Talvo->isDefault());

    // Enter is Yes; no more than 80 characters are taken; the preset is all selected.
    std::u16string comment = u"preset";
    AnswerCommentDialog(true, QString(90, 'k'));
    EXPECT_TRUE(AskCloneComment(u"Question?", comment));
    EXPECT_EQ(comment, std::u16string(80, u'k'));
    EXPECT_EQ(d.L_Hint->text(), "Question?");
    // The close box is No; an empty comment is accepted.
    AnswerCommentDialog(false);
    EXPECT_FALSE(AskCloneComment(u"Q", comment));
    comment.clear();
    WhenCommentDialogShows([] {
        EXPECT_TRUE(Dlg_CreateClone->EB_Comment->text().isEmpty());
        Dlg_CreateClone->BN_QZ_Talvo->click();
    });
    EXPECT_TRUE(AskCloneComment(u"Q", comment));
    EXPECT_TRUE(comment.empty());
}

TEST_F(CloneWindows, MenuEntriesCreateAndPreviewAClone)
{
    EXPECT_TRUE(Frm_Main->M_CreateClone->property("built").toBool());
    EXPECT_TRUE(Frm_Main->M_ProgramClone->property("built").toBool());
    GoOnline();
    EXPECT_TRUE(Frm_Main->SetupMenuEnabled());
    EXPECT_TRUE(Frm_Main->M_CreateClone->isEnabled());
    EXPECT_TRUE(Frm_Main->M_ProgramClone->isEnabled());

    const std::string path = CreateCloneFromMenu();
    ASSERT_EQ(prompts->LastText(), Utf16ToUtf8(DiskText(309, false)));
    uint8_t header[clonefile::kHeaderSize];
    ASSERT_EQ(CheckCloneHeader(path, header), 1);
    EXPECT_NE(std::string(reinterpret_cast<char*>(header), 256).find("\nFI:Line 7\nVH:1.32.01 16.08.2017\n"),
              std::string::npos);
    ASSERT_TRUE(WaitForDeviceReturn());

    // Program clone: the memo previews the file under the cursor while the dialog is open and
    // is hidden again after it; cancelling ends silently and the main loop polls again.
    bool shownWhileOpen = false;
    prompts->Clear();
    prompts->Answer(MsgResult::Ok);
    prompts->Answer(MsgResult::Ok);
    prompts->AnswerFile("", {path});
    const auto previous = CloneHeaderMemo.Append;
    CloneHeaderMemo.Append = [&](const std::u16string& line) {
        shownWhileOpen = shownWhileOpen || Frm_Main->M_CloneHeader->isVisibleTo(Frm_Main);
        previous(line);
    };
    Frm_Main->M_ProgramClone->trigger();
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_FALSE(Frm_Main->M_CloneHeader->isVisibleTo(Frm_Main));
    EXPECT_TRUE(Frm_Main->M_CloneHeader->toPlainText().startsWith("VF:F619_117.06.123.HEX\nFI:Line 7\n"));
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

// The save dialog of the menu entry as a user types into it: a name without an extension gets
// the clone extension and becomes a clone; a name with another extension is refused and nothing
// is written.
TEST_F(CloneWindows, ANameTypedWithoutTheCloneExtensionGetsIt)
{
    GoOnline();
    RealFileDialogs dialogs(*prompts);
    prompts->Answer(MsgResult::Ok);
    auto typed = TypeIntoNextFileDialog("typed");
    AnswerCommentDialog(true, "Typed");
    Frm_Main->M_CreateClone->trigger();
    ASSERT_TRUE(typed->opened);
    EXPECT_TRUE(typed->accepted);
    EXPECT_EQ(typed->folder.toStdString(), fs::canonical(appDir + "/QZ9_Clones").string());
    EXPECT_EQ(prompts->LastText(), Utf16ToUtf8(DiskText(309, false)));
    uint8_t header[clonefile::kHeaderSize];
    EXPECT_EQ(CheckCloneHeader(appDir + "/QZ9_Clones/typed.clns", header), 1);
    EXPECT_FALSE(fs::exists(appDir + "/QZ9_Clones/typed"));
    ASSERT_TRUE(WaitForDeviceReturn());

    prompts->Clear();
    prompts->Answer(MsgResult::Ok);
    auto other = TypeIntoNextFileDialog("typed.txt");
    Frm_Main->M_CreateClone->trigger();
    EXPECT_TRUE(other->accepted);
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[1].text, BuildErrorMessage(ErrorInfo{190, KIND_ERROR, ERR_HOST, 0, 0, 0}));
    for (const char* name : {"typed.txt", "typed.txt.clns", "BupCloneFile.bin", "CorruptedCloneFile.bin"})
        EXPECT_FALSE(fs::exists(appDir + "/QZ9_Clones/" + name)) << name;
}

TEST_F(CloneWindows, OneClickModeProgramsOnceWithoutResetAndEnds)
{
    GoOnline();
    const std::string path = CreateCloneFromMenu();
    ASSERT_TRUE(WaitForDeviceReturn());
    model->Locked([](qzsim::DeviceModel& m) { m.memoryArea(3).assign(clonefile::kMemorySize, 0x77); });

    // Started with the clone file, relative to the current folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(appDir);
    const RuntimeFolder runtime;
    Restart({"QZ9_Clones/unit.clns"});
    EXPECT_FALSE(Frm_Main->menuBar()->isVisibleTo(Frm_Main));
    prompts->Clear();
    prompts->Answer(MsgResult::Ok);  // program from this file?
    prompts->Answer(MsgResult::Ok);  // the warning
    RunOneClick();
    fs::current_path(cwd);
    ASSERT_GE(prompts->shown.size(), 3u);
    EXPECT_EQ(prompts->shown[0].text, FormatText(StatText(82), {Utf8ToUtf16(path)}));
    EXPECT_EQ(prompts->LastText(), Utf16ToUtf8(StatText(39)));
    EXPECT_TRUE(prompts->fileDialogs.empty());
    EXPECT_EQ(OneClickExitStatus, 0);
    EXPECT_FALSE(Frm_Main->isVisible());
    EXPECT_EQ(MessageQueue.Count, 0) << "no reset in one-click clone mode";
    EXPECT_EQ(SaveResetState, 0);
    EXPECT_TRUE(Frm_Main->M_CloneHeader->isVisibleTo(Frm_Main));
    const std::string clone = ReadBytesOf(path);
    const auto memory = model->Locked([](qzsim::DeviceModel& m) { return m.memoryArea(3); });
    EXPECT_TRUE(std::string(memory.begin(), memory.end()) ==
                clone.substr(clonefile::kMemoryOffset, clonefile::kMemorySize));
    // The private copy of the clone went before the program's end.
    for (const std::string& name : runtime.Entries()) EXPECT_NE(name.rfind("qz-copy.", 0), 0u) << name;
}

TEST_F(CloneWindows, OneClickModeEndsOnCancelWithAFailureStatus)
{
    Restart({QString::fromStdString(appDir + "/QZ9_Clones/none.clns")});
    prompts->Answer(MsgResult::Cancel);
    RunOneClick();
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(OneClickExitStatus, 1);
    EXPECT_FALSE(Frm_Main->isVisible());
}

}  // namespace
