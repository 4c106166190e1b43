// The Scanner command: its selection dialog headless and the whole flow against the simulated
// device, with the program's forms as at start-up.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "MainFixture.h"
#include "config/ConfigState.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "texts/Conversions.h"
#include "scanner/ScannerSetService.h"
#include "scanner/UDlg_ScanParAusw.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace fs = std::filesystem;

namespace {

// Plays the user of the Scanner dialog. A test queues a click, then opens the modal dialog
// directly or through the main form's Scanner action; the click fires inside the dialog's own
// event loop. Questions and file choices are answered in advance through `prompts`, and the
// simulated device in `model` shows afterwards which sets and requests reached it.
class ScannerDialog : public MainFixture {
protected:
    // Runs the dialog modally; `act` runs once it is shown.
    void Run(const std::function<void()>& act)
    {
        // Must be queued before exec, which returns only when the dialog closes; `act` therefore
        // has to close it, or the test hangs.
        QTimer::singleShot(0, act);
        Dlg_ScanParAusw->exec();
        EXPECT_FALSE(Dlg_ScanParAusw->isVisible());
    }
    std::map<int, qzsim::ScannerSetBytes> DeviceSets()
    {
        // The lambda returns the map by value, so the test looks at a copy taken inside Locked.
        // Keys are device set numbers, 0x80 and 0x81 for the user sets.
        return model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::ScannerSetService>()->sets(); });
    }
    std::string SetFile(const std::string& name)
    {
        const std::string path = appDir + "/CD_DATA/" + name;
        // The contents are the same valid set whatever the name, so a test can vary the file name
        // alone.
        fs::copy_file(fs::path(QZ_STAGED_APP_DIR) / "CD_DATA" / "SAMPLE.SP", path,
                      fs::copy_options::overwrite_existing);
        return path;
    }
    size_t SetRequests()
    {
        return model->Locked([](qzsim::DeviceModel& m) {
            size_t n = 0;
            // Counts block writes (0x09) and clears (0x49): a complete write adds 4, a clear adds
            // 1.
            for (const auto& msg : m.receivedMessages()) n += msg.command() == 0x09 || msg.command() == 0x49;
            return n;
        });
    }
};

// Runs only the dialog, without ScannerParameterDialog, so CurrentDataPath is seen just as the
// handlers left it and nothing is transferred.
TEST_F(ScannerDialog, EachChoiceLeavesItsDescriptor)
{
    const std::string file = appDir + "/CD_DATA/HEAD.sp";
    struct Case {
        const char* what;
        std::function<void()> script;
        QPushButton* TDlg_ScanParAusw::*button;  // null: Escape
        int32_t kind;
        uint16_t set;
        std::string path;
    };
    const Case cases[] = {
        {"load 0", [&] { prompts->AnswerFile(file); }, &TDlg_ScanParAusw::BN_Scanner0, SOURCE_FILE, 0, file},
        {"load 1", [&] { prompts->AnswerFile(file); }, &TDlg_ScanParAusw::BN_Scanner1, SOURCE_FILE, 1, file},
        {"clear 0, Yes", [&] { prompts->Answer(MsgResult::Yes); }, &TDlg_ScanParAusw::BN_ClrScanner0, SOURCE_DEVICE, 0,
         "old"},
        {"clear 1, Yes", [&] { prompts->Answer(MsgResult::Yes); }, &TDlg_ScanParAusw::BN_ClrScanner1, SOURCE_DEVICE, 1,
         "old"},
        {"clear 1, No", [&] { prompts->Answer(MsgResult::No); }, &TDlg_ScanParAusw::BN_ClrScanner1, SOURCE_NONE, 7,
         "old"},
        {"open dialog cancelled", [&] { prompts->AnswerFile(""); }, &TDlg_ScanParAusw::BN_Scanner0, SOURCE_NONE, 7,
         "old"},
        {"Cancel", [] {}, &TDlg_ScanParAusw::BN_Cancel, SOURCE_NONE, 7, "old"},
        {"Escape", [] {}, nullptr, SOURCE_NONE, 7, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts->Clear();
        CurrentDataPath.SourceKind = SOURCE_NONE;
        // 7 is a set number that no button chooses and "old" a path that no case picks, so a field
        // left alone can be told from one that was written. A confirmed clear, for example, must
        // change the set number to 0 or 1 but keep "old".
        CurrentDataPath.UserSetNumber = 7;
        CurrentDataPath.FilePath = "old";
        c.script();
        Run([&] {
            // QDialog answers the Escape key with reject, so the call stands in for the key press.
            if (c.button)
                (Dlg_ScanParAusw->*c.button)->click();
            else
                Dlg_ScanParAusw->reject();
        });
        EXPECT_EQ(CurrentDataPath.SourceKind, c.kind);
        EXPECT_EQ(CurrentDataPath.UserSetNumber, c.set);
        EXPECT_EQ(CurrentDataPath.FilePath, c.path);
    }
    // The open dialog: in CD_DATA, set files of either case.
    prompts->Clear();
    // An empty path acts as a cancelled open dialog; the request itself is still recorded and can
    // be examined.
    prompts->AnswerFile("");
    Run([] { Dlg_ScanParAusw->BN_Scanner1->click(); });
    ASSERT_EQ(prompts->fileDialogs.size(), 1u);
    EXPECT_EQ(prompts->fileDialogs[0].folder, AppFolder + "CD_DATA");
    EXPECT_NE(prompts->fileDialogs[0].filter.find(u"*.SP"), std::u16string::npos);
    EXPECT_NE(prompts->fileDialogs[0].filter.find(u"*.sp"), std::u16string::npos);
    // The clear question.
    prompts->Clear();
    prompts->Answer(MsgResult::No);
    Run([] { Dlg_ScanParAusw->BN_ClrScanner0->click(); });
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Question);
    EXPECT_EQ(prompts->shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompts->shown[0].text, DiskText(186, false));
}

TEST_F(ScannerDialog, CaptionsAndTheUserSetLines)
{
    // Of these four names the last two must appear as the user set lines; "A" would show up if the
    // positions were counted from the front.
    ScannerNames = {u"WZ_AutoDetect", u"A", u"USER_0_Mine", u"USER_1_NotDef"};
    Run([] {
        // Checked while the dialog is open because the title and both user set lines are filled in
        // when it is shown.
        EXPECT_EQ(Dlg_ScanParAusw->windowTitle(), ToQString(DiskText(181, true)));
        EXPECT_EQ(Dlg_ScanParAusw->L_User_0->text(), "USER_0_Mine");
        EXPECT_EQ(Dlg_ScanParAusw->L_User_1->text(), "USER_1_NotDef");
        Dlg_ScanParAusw->BN_Cancel->click();
    });
    // These texts are set once at construction, so they can be read after closing. GroupBox1 has
    // no tag and keeps its literal title.
    EXPECT_EQ(Dlg_ScanParAusw->BN_Scanner0->text(), ToQString(DiskText(179, false)));
    EXPECT_EQ(Dlg_ScanParAusw->BN_ClrScanner1->text(), ToQString(DiskText(185, false)));
    EXPECT_EQ(Dlg_ScanParAusw->GroupBox1->title(), "Current User Scanner");
    EXPECT_EQ(FormInstances[11].form, Dlg_ScanParAusw);
}

// Goes through the whole command twice: the first run loads the file and writes it to the device,
// the second reads the name back for the user set lines.
TEST_F(ScannerDialog, SampleWrittenToUserSetOneIsListedNextTime)
{
    GoOnline();
    ASSERT_TRUE(Frm_Main->Scanner1->isEnabled());
    const std::string path = SetFile("SAMPLE.SP");
    prompts->AnswerFile(path);
    // Queued before the trigger, which returns only after the dialog has closed and the transfer
    // is over.
    QTimer::singleShot(0, [] { Dlg_ScanParAusw->BN_Scanner1->click(); });
    Frm_Main->Scanner1->trigger();
    EXPECT_EQ(prompts->LastText(), Utf16ToUtf8(DiskText(171, false)));
    const auto sets = DeviceSets();
    // User set 1 has the device number 0x80 + 1 = 0x81.
    ASSERT_EQ(sets.count(0x81), 1u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Has to stop the test on a mismatch, since the comparison below reads 224 bytes from this
    // string.
    ASSERT_EQ(bytes.size(), 224u);
    EXPECT_EQ(std::memcmp(sets.at(0x81).data(), bytes.data(), 224), 0);
    // The next Scanner command lists it (the descriptor now names the device).
    EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
    QTimer::singleShot(0, [&bytes] {
        // c_str() ends at the first NUL, so only the name at the start of the 224 bytes is
        // compared.
        EXPECT_EQ(Dlg_ScanParAusw->L_User_1->text(), "USER_1_" + QString::fromLatin1(bytes.c_str()));
        EXPECT_EQ(Dlg_ScanParAusw->L_User_0->text(), "USER_0_NotDef");
        Dlg_ScanParAusw->BN_Cancel->click();
    });
    Frm_Main->Scanner1->trigger();
}

TEST_F(ScannerDialog, FileNamesOfFifteenCharactersOnly)
{
    GoOnline();
    struct Case {
        const char* file;
        bool written;
    };
    // The name field has 16 bytes including its NUL, so 15 characters are the limit and the second
    // name is one too long.
    const Case cases[] = {{"ABCDEFGHIJKLMNO.SP", true}, {"ABCDEFGHIJKLMNOP.SP", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        prompts->Clear();
        // Both cases use user set 0. Without this cleanup the second would still find the set and
        // the four writes of the first.
        model->Locked([](qzsim::DeviceModel& m) {
            m.receivedMessages().clear();
            m.Extension<qzsim::ScannerSetService>()->sets().erase(0x80);
        });
        prompts->AnswerFile(SetFile(c.file));
        QTimer::singleShot(0, [] { Dlg_ScanParAusw->BN_Scanner0->click(); });
        Frm_Main->Scanner1->trigger();
        EXPECT_EQ(DeviceSets().count(0x80), c.written ? 1u : 0u);
        // 224 bytes in blocks of 56 make four writes; zero proves that the refusal came before
        // anything was sent to the set.
        EXPECT_EQ(SetRequests(), c.written ? 4u : 0u);
        if (!c.written) {
            EXPECT_EQ(prompts->LastText(), Utf16ToUtf8(SectionText(38, u"ERR_HOST", 80)));
        }
    }
}

TEST_F(ScannerDialog, ClearConfirmedEmptiesTheUserSet)
{
    GoOnline();
    // The set is put there first because its absence at the end would otherwise prove nothing.
    model->Locked([](qzsim::DeviceModel& m) {
        m.Extension<qzsim::ScannerSetService>()->sets()[0x80] = qzsim::MakeScannerSet("Old");
    });
    prompts->Answer(MsgResult::Yes);
    QTimer::singleShot(0, [] { Dlg_ScanParAusw->BN_ClrScanner0->click(); });
    Frm_Main->Scanner1->trigger();
    EXPECT_EQ(DeviceSets().count(0x80), 0u);
    // Exactly one request: a clear is a single 0x49 message and writes no blocks.
    EXPECT_EQ(SetRequests(), 1u);
}

// Checks that waiting for the main loop's lost answer delays the command but does not fail it.
// While that answer is pending, each reading of the clock moves it on by 100, so the wait can time
// out without real time passing.
TEST_F(ScannerDialog, AnOverdueStatusAnswerIsNoFailureOfTheCommand)
{
    GoOnline();
    // The device drops the answer to the main loop's next status request, and the command starts
    // while that answer is still awaited.
    qzsim::Fault drop;
    drop.kind = qzsim::FaultKind::NoAnswer;
    drop.command = 0x21;
    model->AddFault(drop);
    // Emptied before the tick so that the wait for one message can only be met by the new status
    // request.
    ClearReceived();
    Tick();
    ASSERT_TRUE(WaitReceived(1));
    // The precondition of the whole test: with no answer pending, the command would have nothing
    // to wait for and the checks below would pass without meaning.
    ASSERT_EQ(LinkState.StatusAnswerPending, 1);
    // The clock runs while the command waits for that answer (it never comes).
    SetTickSource([this] { return LinkState.StatusAnswerPending ? now.fetch_add(100) : now.load(); });
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        dialogShown = Dlg_ScanParAusw->isVisible();
        Dlg_ScanParAusw->BN_Cancel->click();
    });
    Frm_Main->Scanner1->trigger();
    // If the command ended without opening the dialog, the timer is still queued. It has to fire
    // here, while the local dialogShown that it captured by reference still exists.
    QApplication::processEvents();
    // One outcome: the device answers the command's own requests, so the dialog opens, and the
    // time-out of the main loop's request is no error of the command.
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(prompts->shown.empty()) << prompts->LastText();
    // The overdue request must be given up, not left pending for the next command.
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
}

}  // namespace
