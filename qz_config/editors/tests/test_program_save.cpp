// The settings dialog's Print, Save and Save As.
#include <QCloseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "MainLoopFixture.h"
#include "ProgramFixture.h"
#include "config/ConfigFile.h"
#include "config/ConfigService.h"
#include "link/VersionCheck.h"
#include "main/UDlg_SrcAuswahl.h"
#include "testsupport/RealBoxes.h"
#include "texts/Conversions.h"
#include "texts/TextFormat.h"
#include "transfer/Transfer.h"

namespace {

// Tests of the Print button. Each one starts with three used function records and SavedImage equal
// to CurrentImage. The print-out is a replaceable callback in ProgramDialogServices; the tests
// that need it call InstallPrintOut, and the lambda notes what it saw in the members below for
// checking after the click.
class PrintCommand : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        for (int n = 0; n < 3; ++n) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
        RebuildFunctionRows();
        // Copied after the three records are filled in, so that both images agree and the filled
        // records do not count as an unsaved change.
        SavedImage = CurrentImage;
    }
    // A stand-in print-out: what it was given.
    void InstallPrintOut()
    {
        // The lambda captures this and writes into the fixture, so it must not be called once the
        // test object is gone. It copies PrintImage.Header at the moment of printing; later
        // changes to PrintImage do not alter what the test compares.
        ProgramDialogServices.PrintConfiguration = [this](QPrinter& printer) {
            ++printed;
            pdfFormat = printer.outputFormat() == QPrinter::PdfFormat;
            file = printer.outputFileName().toStdString();
            printedHeader = PrintImage.Header;
        };
    }
    int printed = 0;
    bool pdfFormat = false;
    std::string file;
    ConfigHeader printedHeader{};
};

// Runs without InstallPrintOut. Calling click() on a disabled Qt button does nothing, so the
// handler is called directly to show that it also refuses by itself.
TEST_F(PrintCommand, DisabledWithoutThePrintOut)
{
    Activate();
    program->KeepUnbuiltCommandsDisabled();
    EXPECT_FALSE(program->BN_Print->isEnabled());
    program->BN_PrintClick();  // reached anyway: no dialog, nothing printed
    EXPECT_EQ(prompts.printDialogs, 0);
}

TEST_F(PrintCommand, PrintsTheSettingsAsShownIntoTheChosenFile)
{
    // The callback has to be in place before KeepUnbuiltCommandsDisabled runs, because that call
    // settles whether the button is enabled; without the callback it ends up disabled, as the test
    // above shows.
    InstallPrintOut();
    Activate();
    program->KeepUnbuiltCommandsDisabled();
    ASSERT_TRUE(program->BN_Print->isEnabled());
    program->EB_DS_DefaultAngle->SetValue(12.5);
    // Taken after the value is entered but before the click. At this point the 12.5 is in the
    // control only, so a print command that copied the form into CurrentImage would make the
    // comparison below fail.
    const ConfigImage before = CurrentImage;
    prompts.AnswerPrinter("/tmp/qz_print_test.pdf");
    program->BN_Print->click();
    EXPECT_EQ(prompts.printDialogs, 1);
    ASSERT_EQ(printed, 1);
    EXPECT_TRUE(pdfFormat);
    EXPECT_EQ(file, "/tmp/qz_print_test.pdf");
    // Angles are kept in hundredths: the 12.5 entered in the control arrives as 1250.
    EXPECT_EQ(printedHeader.DefaultAngle, 1250);
    // The edit reaches the print-out only: the image being edited is untouched.
    EXPECT_EQ(std::memcmp(&before, &CurrentImage, sizeof before), 0);
    // The function records of the print-out come from CurrentImage unchanged; the header is where
    // the two images differ.
    EXPECT_EQ(std::memcmp(&PrintImage.Functions, &CurrentImage.Functions, sizeof PrintImage.Functions), 0);
}

// An empty file name makes the print dialog count as cancelled. PrintImage is filled before the
// dialog is answered, so it holds 700 for the entered 7 even though the callback never runs.
TEST_F(PrintCommand, CancelledDialogPrintsNothing)
{
    InstallPrintOut();
    Activate();
    program->KeepUnbuiltCommandsDisabled();
    program->EB_DS_DefaultAngle->SetValue(7);
    prompts.AnswerPrinter("");
    program->BN_Print->click();
    EXPECT_EQ(prompts.printDialogs, 1);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(PrintImage.Header.DefaultAngle, 700);
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace

namespace {

// Reads the whole file without newline translation. A file that cannot be opened gives an empty
// vector and no error, so a caller should check that the file exists before it trusts a
// comparison.
std::vector<char> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Saving into a configuration file, and the closing questions, with the real source dialog.
class FileSaves : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        source = std::make_unique<TDlg_SrcAuswahl>();
        // The global pointer does not own the dialog; source does. Both have to be set before a
        // test presses Save or Save As, which may open this dialog.
        Dlg_SrcAuswahl = source.get();
        SetAppFolder(folder.Path("").string());
        // The file dialog for a new configuration is expected to start in this folder below the
        // application folder.
        std::filesystem::create_directories(folder.Path("CD_DATA"));
        for (int n = 0; n < 3; ++n) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
        RebuildFunctionRows();
        path = folder.Path("station.CDX").string();
        CurrentDataPath.FilePath = path;
        // Activated last, when the records, the target path and the source dialog are all in
        // place.
        Activate();
    }
    void TearDown() override
    {
        // The global is cleared before the dialog is destroyed, so that nothing in the remaining
        // teardown can reach a deleted object through it.
        Dlg_SrcAuswahl = nullptr;
        source.reset();
        ProgramFixture::TearDown();
    }
    // Changes the control and not CurrentImage. The value gets there, as 3350, when a command such
    // as Save takes over the form.
    void Edit() { program->EB_DS_DefaultAngle->SetValue(33.5); }
    // What a save of CurrentImage writes, for a comparison byte by byte.
    std::vector<char> Expected()
    {
        // Written from CurrentImage as it is at the time of the call, so call this after the save
        // under test, when the image already holds the edit. The file has its own name and leaves
        // the saved one alone.
        const std::string other = folder.Path("expected.CDX").string();
        EXPECT_TRUE(WriteConfigFile(other, CurrentImage));
        return FileBytes(other);
    }
    // Compares the two images and knows nothing of the controls: a value just entered does not
    // make this false until a command has copied it into CurrentImage.
    bool Same() const { return std::memcmp(&CurrentImage, &SavedImage, sizeof CurrentImage) == 0; }

    ScratchFolder folder;
    std::unique_ptr<TDlg_SrcAuswahl> source;
    std::string path;
};

// First Save is pressed with nothing changed: no file and no message, yet the version flags are
// still tidied and a status refresh is requested. Then an edit makes the same button write the
// file.
TEST_F(FileSaves, SaveWritesOnlyAChangedConfiguration)
{
    VersionFlags = VF_CONTENT_DROPPED | VF_DOWNLOAD_REFUSED | VF_DATA_NEWER;
    StatusRefreshRequest = 0;
    program->BN_Save->click();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(prompts.shown.empty());
    // Of the three flags set above, the save clears the dropped-content and refused-download flags
    // and leaves VF_DATA_NEWER standing.
    EXPECT_EQ(VersionFlags, VF_DATA_NEWER);
    EXPECT_EQ(StatusRefreshRequest, 1);

    Edit();
    program->CB_GS_Scanner->setCurrentIndex(5);  // a file save asks nothing of the scanner
    program->BN_Save->click();
    // Stops the test if the file is missing, since FileBytes would otherwise return an empty
    // vector and blur the cause of the failure.
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(FileBytes(path), Expected());
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 3350);
    EXPECT_TRUE(Same());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.LastText(), "File save successfull!");
}

// The folder "missing" is never created, so the file cannot be written. The edit must be in
// CurrentImage but not in SavedImage; that difference is what keeps the change unsaved and lets
// the user try again.
TEST_F(FileSaves, FailedSaveKeepsTheEdits)
{
    CurrentDataPath.FilePath = folder.Path("missing/station.CDX").string();
    Edit();
    program->BN_Save->click();
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 3350);
    EXPECT_FALSE(Same());
    EXPECT_FALSE(prompts.shown.empty());  // the failure is reported
}

// The bare name NEWFILE marks a configuration without a file and leads through the source dialog
// to a file dialog. The second case, a full path ending in newfile, is an ordinary target and is
// written without any dialog.
TEST_F(FileSaves, NewConfigurationSavesThroughTheSourceDialog)
{
    struct Case {
        const char* name;
        bool direct;
    } cases[] = {{"NEWFILE", false}, {"newfile", true}};
    for (const Case& c : cases) {
        CurrentDataPath.FilePath = c.direct ? folder.Path(c.name).string() : c.name;
        Edit();
        prompts.Clear();
        const std::string chosen = folder.Path("chosen.CDX").string();
        prompts.AnswerFile(chosen);
        // Queued before Save is clicked, because the click does not return while the source dialog
        // is open. The timer fires inside that dialog's own event loop and presses its button
        // there.
        if (!c.direct) QTimer::singleShot(0, Dlg_SrcAuswahl, [] { Dlg_SrcAuswahl->BN_File->click(); });
        program->BN_Save->click();
        EXPECT_EQ(prompts.fileDialogs.size(), c.direct ? 0u : 1u) << c.name;
        EXPECT_EQ(CurrentDataPath.FilePath, c.direct ? folder.Path(c.name).string() : chosen);
        EXPECT_TRUE(Same());
        if (!c.direct) {
            EXPECT_TRUE(program->windowTitle().endsWith("chosen.CDX"));
        }
        // Edit enters the same 33.5 each time, so after the first save the image would equal
        // SavedImage and the second Save would have nothing to write.
        SavedImage.Header.DefaultAngle = 1;  // changed again for the next case
    }
}

TEST_F(FileSaves, SaveAsCancelledKeepsTheTarget)
{
    Edit();
    const QString caption = program->windowTitle();
    // The cancel has to be queued first, as BN_SaveAs->click() blocks until the source dialog is
    // closed.
    QTimer::singleShot(0, Dlg_SrcAuswahl, [] { Dlg_SrcAuswahl->BN_Cancel->click(); });
    program->BN_SaveAs->click();
    EXPECT_EQ(CurrentDataPath.FilePath, path);
    EXPECT_EQ(program->windowTitle(), caption);
    EXPECT_FALSE(Same());
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 3350);  // the settings are in the image all the same
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Runs the closing question through its answers. No drops the edit by taking CurrentImage back to
// SavedImage, Yes writes the file, and Cancel keeps the dialog open with the edit in CurrentImage.
// The columns asked, closes, written and dropped give the expected outcome of each row.
TEST_F(FileSaves, ClosingAsksOnlyWithChanges)
{
    struct Case {
        bool edit;
        int modalResult;  // 1 the Close button, 2 the close box, 0 another close request
        MsgResult answer;
        bool asked, closes, written, dropped;
        RealBoxes::Answer real = nullptr;  // the real question closed this way, in place of `answer`
    } cases[] = {
        {false, 1, MsgResult::Yes, false, true, false, false},
        {true, 2, MsgResult::Cancel, true, false, false, false},
        // The real question closed without an answer is its Cancel: the dialog stays open.
        {true, 2, MsgResult::Cancel, true, false, false, false, RealBoxes::EscapeKey()},
        {true, 1, MsgResult::Cancel, true, false, false, false, RealBoxes::CloseBox()},
        {true, 1, MsgResult::No, true, true, false, true},
        {true, 2, MsgResult::Yes, true, true, true, false},
        {true, 0, MsgResult::Yes, false, true, false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        // Each case begins without a file and with equal images, so whatever differs afterwards
        // comes from this case.
        SavedImage = CurrentImage;
        program->show();
        if (c.edit) Edit();
        prompts.Clear();
        prompts.Answer(c.answer);
        std::optional<RealBoxes> boxes;
        // Created just for the rows that name a real way of closing; the other rows are answered
        // through prompts. It must exist before the close request, which blocks while the question
        // is open.
        if (c.real) boxes.emplace(std::vector<RealBoxes::Answer>{c.real});
        // The close box goes through close() and so through Qt's close event, while the buttons
        // end the dialog through done() with their result.
        if (c.modalResult == 2) {
            program->close();
        } else {
            program->done(c.modalResult);
        }
        // The question may have been shown through prompts or as a real box, so the texts of both
        // are gathered and one set of checks serves every row.
        std::vector<std::u16string> asked;
        for (const auto& shown : prompts.shown) asked.push_back(shown.text);
        if (boxes)
            for (const QString& text : boxes->texts) asked.push_back(text.toStdU16String());
        boxes.reset();
        EXPECT_EQ(asked.size() > 0, c.asked) << c.modalResult;
        if (c.asked) {
            EXPECT_EQ(asked[0], DiskText(250, false));
        }
        EXPECT_EQ(!program->isVisible(), c.closes) << c.modalResult;
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        // After a drop CurrentImage has gone back to SavedImage; after a write SavedImage has
        // caught up with CurrentImage. Both ways leave the images equal.
        if (c.dropped || c.written) {
            EXPECT_TRUE(Same());
        }
        if (c.edit && !c.dropped && !c.written) {
            EXPECT_EQ(CurrentImage.Header.DefaultAngle, 3350);
        }
        program->hide();
        // The control is put back as well as the image. If the old entry stayed there, the next
        // closing would copy it into CurrentImage again and the row without an edit would find a
        // change.
        program->EB_DS_DefaultAngle->SetValue(HundredthsToDouble(SavedImage.Header.DefaultAngle));
        CurrentImage = SavedImage;
    }
}

// When the dialog was opened from manual mode, Close saves the edit straight away. The single
// message shown is the report of the save, which proves that no closing question came before it.
TEST_F(FileSaves, OpenedFromManualModeSavesWithoutAQuestion)
{
    OpenedFromManualMode = 1;
    program->show();
    Edit();
    program->BN_Close->click();
    // Reset before the checks, because a failing ASSERT leaves the test at once and the global
    // would stay set for the tests that follow.
    OpenedFromManualMode = 0;
    EXPECT_FALSE(program->isVisible());
    EXPECT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(prompts.shown.size(), 1u);  // the file save's own message
    EXPECT_EQ(prompts.LastText(), "File save successfull!");
}

// A new configuration has no file yet, so closing asks even without an edit. Yes followed by a
// cancelled file dialog must keep the dialog open, whereas No closes it and leaves the name
// NEWFILE.
TEST_F(FileSaves, ClosingANewConfiguration)
{
    struct Case {
        MsgResult answer;
        std::string file;  // "" cancels the file dialog
        bool closes;
    } cases[] = {
        {MsgResult::Yes, "new.CDX", true},
        {MsgResult::Yes, "", false},
        {MsgResult::No, "", true},
        {MsgResult::Cancel, "", false},
    };
    for (const Case& c : cases) {
        CurrentDataPath.FilePath = "NEWFILE";
        // Equal images rule out an unsaved change as the reason for the question; the name NEWFILE
        // alone brings it up.
        SavedImage = CurrentImage;
        program->show();
        prompts.Clear();
        prompts.Answer(c.answer);
        prompts.AnswerFile(c.file.empty() ? "" : folder.Path(c.file).string());
        program->done(1);  // asked although nothing changed
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown[0].text, DiskText(250, false));
        EXPECT_EQ(!program->isVisible(), c.closes);
        if (c.answer == MsgResult::Yes) {
            ASSERT_EQ(prompts.fileDialogs.size(), 1u);
            EXPECT_EQ(prompts.fileDialogs[0].folder, AppFolder + "CD_DATA");
            // The name field starts empty, so that NEWFILE is not offered as a real file name.
            EXPECT_EQ(prompts.fileDialogs[0].fileName, "");
        }
        // The path changes only when a file was chosen and the dialog closed; in the other three
        // rows it stays NEWFILE.
        EXPECT_EQ(CurrentDataPath.FilePath, c.closes && !c.file.empty() ? folder.Path(c.file).string() : "NEWFILE");
        program->hide();
    }
}

// Hiding a QDialog normally ends its exec(). Manual mode hides this dialog in the middle of
// ShowModal, and the modal run must go on afterwards and return the result of the later Close
// click, 1.
TEST_F(FileSaves, TheModalRunSurvivesTheManualModeSwitch)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    Activate();
    // A stand-in for manual mode: it takes the dialog's place and runs a modal window of its
    // own, during which the device reports a counter and an angle.
    bool hiddenDuringManualMode = false;
    MainCommands.ManualMode = [&] {
        program->hide();
        QDialog manual;
        QTimer::singleShot(0, &manual, [&] {
            hiddenDuringManualMode = !program->isVisible();
            CurrentImage.Functions[1].Counter = 4711;
            CurrentImage.Functions[1].ObjectAngle = -1234;
            manual.accept();
        });
        manual.exec();
        program->show();
    };
    bool visibleAfter = false, unchanged = false;
    int requestDuring = 0;
    // Queued before ShowModal, which blocks; the body runs inside its event loop. The manual mode
    // click in turn blocks until the inner window has been accepted.
    QTimer::singleShot(0, program.get(), [&] {
        program->BN_ManualModeClick();
        visibleAfter = program->isVisible();
        // The counter and the angle reported by the device must reach SavedImage as well as
        // CurrentImage. Otherwise they would look like edits, and Close would ask about changes
        // the user never made.
        unchanged = !ImageChanged();
        requestDuring = ManualModeRequest;
        // Close is queued and not clicked here, so that this handler returns first and the click
        // arrives in the event loop of ShowModal, which must still be running.
        QTimer::singleShot(0, program.get(), [&] { program->BN_Close->click(); });
    });
    const int result = program->ShowModal();
    // The lambda refers to local variables of this test, so it must be removed before they go out
    // of scope.
    MainCommands.ManualMode = nullptr;
    EXPECT_TRUE(hiddenDuringManualMode);
    EXPECT_TRUE(visibleAfter);
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(requestDuring, 0);
    EXPECT_EQ(SavedImage.Functions[1].Counter, 4711);
    EXPECT_EQ(SavedImage.Functions[1].ObjectAngle, -1234);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(prompts.shown.empty());
}

// With unsaved changes the switch to manual mode asks first. Cancel must leave the callback
// uncalled and no request pending, but the form has already been copied, so the edit is found in
// CurrentImage.
TEST_F(FileSaves, ManualModeQuestionWithChanges)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    Activate();
    int switched = 0;
    MainCommands.ManualMode = [&] { ++switched; };
    Edit();
    prompts.Answer(MsgResult::Cancel);
    program->BN_ManualModeClick();
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(ManualModeRequest, 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    std::u16string joined;
    // The first number says how many text numbers follow: here two, 49 and 50, joined into one
    // question.
    JoinStatTexts(joined, 2, 49, 50);
    EXPECT_EQ(prompts.shown[0].text, joined);
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesCancel);
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 3350);
    MainCommands.ManualMode = nullptr;
}

// Saving into the simulated device: the scanner question, the header-only download of the page
// change, the read-back of the setup geometry.
class DeviceSaves : public MainLoopFixture {
protected:
    void SetUp() override
    {
        MainLoopFixture::SetUp();
        FamilyFlag10 = 0;
        SetImageDefaults();
        for (int n = 0; n < 3; ++n) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
        RebuildFunctionRows();
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        ScannerNames.clear();
        // Gives TYPE_0 to TYPE_9. The two USER names added below are not included in
        // ScannerTypeCount, which stays at 10.
        for (int i = 0; i < 10; ++i) ScannerNames.push_back(u"TYPE_" + std::u16string(1, char16_t(u'0' + i)));
        ScannerNames.push_back(u"USER_0_NotDef");
        ScannerNames.push_back(u"USER_1_NotDef");
        ScannerTypeCount = 10;
        d = Dlg_Program;
        d->FormActivate();
        model->Locked([](qzsim::DeviceModel& m) { (void)qzsim::WireLog(m); });
        // Set at the end, so that requests made by the set-up and by FormActivate are not counted
        // as the test's own.
        wireStart = Wire().size();
    }
    std::vector<std::string> Wire()
    {
        // Returns a copy of the log taken inside Locked, so the caller can go through it while the
        // simulated device carries on.
        return model->Locked([](qzsim::DeviceModel& m) { return qzsim::WireLog(m); });
    }
    void TearDown() override
    {
        ScannerNames.clear();
        ScannerTypeCount = 0;
        MainLoopFixture::TearDown();
    }
    // The requests since the test began that write functions or parameters.
    int Count(const std::string& prefix)
    {
        const auto wire = Wire();
        int n = 0;
        // rfind with position 0 matches at the start of the entry only. Tests with several cases
        // move wireStart forward before each one and so count just the requests of that case.
        for (size_t k = wireStart; k < wire.size(); ++k) n += wire[k].rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // The user brings page `page` to the front.
    void UserPage(int page) { d->PGC_Settings->setCurrentIndex(page); }
    TDlg_Program* d = nullptr;
    size_t wireStart = 0;
};

// No saves nothing, brings the user to the global settings page and leaves no reset due. Cancel
// also saves nothing but stays on the page and leaves SaveResetState at 2. Yes saves and then
// offers the reset.
TEST_F(DeviceSaves, ScannerQuestionBeforeTheSave)
{
    struct Case {
        MsgResult answer;
        bool saved;
        uint16_t resetState;
        int page;
    } cases[] = {
        {MsgResult::No, false, 0, PAGE_GLOBAL_SETTINGS},
        {MsgResult::Cancel, false, 2, PAGE_TOOL_SETTINGS},
        {MsgResult::Yes, true, 0, PAGE_TOOL_SETTINGS},
    };
    for (const Case& c : cases) {
        SaveResetState = 0;
        // Starting on another page makes the jump to the global settings after No visible, and
        // shows that the other answers do not move the user.
        d->ShowPage(PAGE_TOOL_SETTINGS);
        d->CB_GS_Scanner->setCurrentIndex(5);
        prompts.Clear();
        prompts.Answer(c.answer);
        // Used in the Yes case alone, where the reset question follows the save.
        prompts.Answer(MsgResult::No);  // no reset after the save
        wireStart = Wire().size();
        d->BN_Save->click();
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown[0].text, FormatText(DiskText(229, false), {ToU16(d->CB_GS_Scanner->currentText())}));
        EXPECT_EQ(Count("03:") > 0, c.saved);
        EXPECT_EQ(d->PGC_Settings->currentIndex(), c.page);
        if (c.saved) {
            EXPECT_FALSE(ImageChanged());
            // The reset was offered after the save, and declined.
            EXPECT_EQ(prompts.shown.back().text, StatText(28));
        } else {
            EXPECT_TRUE(ImageChanged());
        }
        EXPECT_EQ(SaveResetState, c.resetState);
        SavedImage.Header.Scanner = 0;
    }
}

// Leaving a general settings page with a change asks whether to send it, and Yes sends the header
// but no functions. The edited tolerance therefore has to survive as an unsaved change.
TEST_F(DeviceSaves, PageChangeSendsTheHeaderOnly)
{
    // An edited function and a changed general setting.
    CurrentImage.Functions[1].Tolerance += 5;
    d->ShowPage(PAGE_DEFAULT_SETTINGS);
    // The change handler is called by hand so that the dialog takes this page as the one the user
    // is about to leave.
    d->PGC_SettingsChange();
    d->EB_DS_DefaultAngle->SetValue(44);
    prompts.Answer(MsgResult::Yes);
    UserPage(PAGE_TOOL_SETTINGS);
    ASSERT_FALSE(prompts.shown.empty());
    std::u16string joined;
    JoinStatTexts(joined, 3, 51, 52, 53);
    EXPECT_EQ(prompts.shown[0].text, joined);
    EXPECT_GT(Count("03:"), 0);
    // Function records would go out as 04 or 44 requests; the header uses 03, which is checked
    // just above.
    EXPECT_EQ(Count("04:") + Count("44:"), 0);
    EXPECT_EQ(d->PGC_Settings->currentIndex(), PAGE_TOOL_SETTINGS);
    EXPECT_EQ(LastSettingsPage, PAGE_TOOL_SETTINGS);
    EXPECT_EQ(SavedImage.Header.DefaultAngle, 4400);
    EXPECT_EQ(std::memcmp(&SavedImage.Header, &CurrentImage.Header, sizeof SavedImage.Header), 0);
    // The function change was not sent: it is still unsaved.
    EXPECT_TRUE(ImageChanged());
    EXPECT_NE(SavedImage.Functions[1].Tolerance, CurrentImage.Functions[1].Tolerance);
    // Back and forth again: nothing left to ask.
    prompts.Clear();
    // Leaving the general page now asks nothing although the tolerance is still unsaved, since the
    // page question concerns the header alone.
    UserPage(PAGE_GLOBAL_SETTINGS);
    UserPage(PAGE_TOOL_SETTINGS);
    EXPECT_TRUE(prompts.shown.empty());
}

// Whatever stops the download, the user stays on the page and CurrentImage gets its saved header
// back. The control differs: after No or a failed download it still shows 44, after Cancel it
// returns to the saved value.
TEST_F(DeviceSaves, PageChangeDeclinedOrFailing)
{
    struct Case {
        MsgResult answer;
        bool fail;
        bool valueKept;                    // the control still shows the entered value
        RealBoxes::Answer real = nullptr;  // the real question closed this way, in place of `answer`
    } cases[] = {{MsgResult::No, false, true},
                 {MsgResult::Cancel, false, false},
                 {MsgResult::Yes, true, true},
                 // The real question closed without an answer is its Cancel.
                 {MsgResult::Cancel, false, false, RealBoxes::EscapeKey()},
                 {MsgResult::Cancel, false, false, RealBoxes::CloseBox()}};
    for (const Case& c : cases) {
        CurrentImage.Functions[1].Tolerance += 5;
        // The tolerance grows by 5 in each case and is never sent, so the expected value is noted
        // anew every time.
        const int32_t tolerance = CurrentImage.Functions[1].Tolerance;
        d->ShowPage(PAGE_DEFAULT_SETTINGS);
        d->PGC_SettingsChange();
        d->EB_DS_DefaultAngle->SetValue(44);
        if (c.fail) {
            qzsim::Fault f;
            f.kind = qzsim::FaultKind::ErrorAnswer;
            // The fault hits command 0x03, the one that carries the header, so the answer Yes does
            // reach the device and the download itself fails.
            f.command = 0x03;
            f.code = 12;
            f.count = -1;
            AddFault(f);
        }
        prompts.Clear();
        prompts.Answer(c.answer);
        wireStart = Wire().size();
        {
            // The inner block ends the handling of real boxes as soon as the page change is over,
            // before the remaining checks.
            std::optional<RealBoxes> boxes;
            if (c.real) boxes.emplace(std::vector<RealBoxes::Answer>{c.real});
            UserPage(PAGE_TOOL_SETTINGS);
            if (boxes) {
                EXPECT_EQ(boxes->texts.size(), 1u);
            }
        }
        EXPECT_EQ(d->PGC_Settings->currentIndex(), PAGE_DEFAULT_SETTINGS);
        EXPECT_EQ(d->EB_DS_DefaultAngle->GetValue() == 44.0, c.valueKept);
        EXPECT_EQ(std::memcmp(&SavedImage.Header, &CurrentImage.Header, sizeof SavedImage.Header), 0);
        EXPECT_EQ(CurrentImage.Functions[1].Tolerance, tolerance);  // the function edit stays
        EXPECT_EQ(Count("04:") + Count("44:"), 0);
        if (c.fail) {
            EXPECT_GT(prompts.shown.size(), 1u);  // the failure is reported
        }
        // Removed so that a later case does not run into the same error; the control is then set
        // back to the saved angle for the same reason.
        model->Locked([](qzsim::DeviceModel& m) { m.ClearFaults(); });
        d->EB_DS_DefaultAngle->SetValue(HundredthsToDouble(SavedImage.Header.DefaultAngle));
    }
}

// The scanner question closed without an answer, wherever it is asked: by the real box's Escape
// key or close box, or as Cancel through the seam. Nothing is saved, and the reset of the changed
// scanner type stays due (SaveResetState 2), which tells it from the answer No.
TEST_F(DeviceSaves, ScannerQuestionClosedWithoutAnAnswer)
{
    enum class Where { Save, SaveAs, PageChange, CloseBox };
    const std::pair<const char*, RealBoxes::Answer> ways[] = {
        {"seam", nullptr}, {"Escape", RealBoxes::EscapeKey()}, {"close box", RealBoxes::CloseBox()}};
    const std::u16string pageQuestion = [] {
        std::u16string text;
        JoinStatTexts(text, 3, 51, 52, 53);
        return text;
    }();
    SavedImage = CurrentImage;
    for (Where where : {Where::Save, Where::SaveAs, Where::PageChange, Where::CloseBox})
        for (const auto& [way, real] : ways) {
            SCOPED_TRACE(testing::Message() << "place " << int(where) << ", " << way);
            SaveResetState = 0;
            // Image and form both go back to the saved state, because the combination before left
            // scanner 5 selected and, in most places, in CurrentImage too.
            CurrentImage = SavedImage;
            CopyImageToForm(d);
            d->ShowPage(PAGE_GLOBAL_SETTINGS);
            d->PGC_SettingsChange();
            d->CB_GS_Scanner->setCurrentIndex(5);
            const std::u16string scannerQuestion =
                FormatText(DiskText(229, false), {ToU16(d->CB_GS_Scanner->currentText())});
            // The question before the scanner question, where there is one, is answered Yes.
            const bool before = where == Where::PageChange || where == Where::CloseBox;
            prompts.Clear();
            if (before) prompts.Answer(MsgResult::Yes);
            prompts.Answer(MsgResult::Cancel);
            std::optional<RealBoxes> boxes;
            if (real) {
                boxes.emplace();
                // The real boxes are answered in the order they were added: first Yes to the
                // earlier question, then the way of closing under test for the scanner question.
                if (before) boxes->Add(RealBoxes::Press(QMessageBox::Yes));
                boxes->Add(real);
            }
            wireStart = Wire().size();
            switch (where) {
            case Where::Save: d->BN_Save->click(); break;
            case Where::SaveAs:
                // The target: the device, as the user picks it in the real source dialog.
                QTimer::singleShot(0, [] {
                    // Enabled by hand, since a click on a disabled button would do nothing and the
                    // source dialog would stay open, blocking the test.
                    Dlg_SrcAuswahl->BN_QZ_Talvo->setEnabled(true);
                    Dlg_SrcAuswahl->BN_QZ_Talvo->click();
                });
                d->BN_SaveAs->click();
                break;
            case Where::PageChange: UserPage(PAGE_TOOL_SETTINGS); break;
            // Called directly with 2, the result of the close box; false means that the dialog
            // must not close.
            case Where::CloseBox: EXPECT_FALSE(d->FormCloseQuery(2)); break;
            }
            std::vector<std::u16string> asked;
            for (const auto& shown : prompts.shown) asked.push_back(shown.text);
            if (boxes) {
                for (const QString& text : boxes->texts) asked.push_back(text.toStdU16String());
                // Zero means that no box appeared beyond those an answer was prepared for.
                EXPECT_EQ(boxes->unexpected, 0);
                boxes.reset();
            }
            ASSERT_EQ(asked.size(), before ? 2u : 1u);
            if (where == Where::PageChange) {
                EXPECT_EQ(asked[0], pageQuestion);
            } else if (where == Where::CloseBox) {
                EXPECT_EQ(asked[0], DiskText(250, false));
            }
            EXPECT_EQ(asked.back(), scannerQuestion);
            EXPECT_EQ(SaveResetState, 2);
            EXPECT_EQ(Count("03:") + Count("04:"), 0);  // nothing written
            EXPECT_EQ(MessageQueue.Count, 0);           // no reset queued
            EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
            if (where == Where::PageChange) {
                // The header is taken back and the page before stays in front.
                EXPECT_EQ(std::memcmp(&SavedImage.Header, &CurrentImage.Header, sizeof SavedImage.Header), 0);
                EXPECT_EQ(d->PGC_Settings->currentIndex(), PAGE_GLOBAL_SETTINGS);
            } else {
                // The change stays for another try, where the user was.
                EXPECT_NE(CurrentImage.Header.Scanner, SavedImage.Header.Scanner);
                EXPECT_EQ(d->PGC_Settings->currentIndex(), PAGE_GLOBAL_SETTINGS);
            }
        }
    // The last combination leaves the state at 2, which would otherwise look like a reset still
    // due to whatever runs next.
    SaveResetState = 0;
}

// The reset question after a save that changed the scanner type, closed without an answer: the
// device is not reset and no reset stays due, as after No.
TEST_F(DeviceSaves, ResetQuestionClosedWithoutAnAnswerResetsNothing)
{
    SavedImage = CurrentImage;
    for (const RealBoxes::Answer& closed : {RealBoxes::EscapeKey(), RealBoxes::CloseBox()}) {
        SaveResetState = 0;
        // With 0 as the saved scanner type, choosing entry 5 is a change in both rounds, even
        // though the first round has saved it.
        SavedImage.Header.Scanner = 0;
        CurrentImage = SavedImage;
        CopyImageToForm(d);
        d->CB_GS_Scanner->setCurrentIndex(5);
        wireStart = Wire().size();
        // Three boxes in order: Yes to the scanner question, OK to the message after the save, and
        // then the reset question closed by the way under test.
        RealBoxes boxes({RealBoxes::Press(QMessageBox::Yes), RealBoxes::Press(QMessageBox::Ok), closed});
        d->BN_Save->click();
        ASSERT_EQ(boxes.texts.size(), 3u);
        EXPECT_EQ(boxes.texts[1].toStdU16String(), DiskText(171, false));
        EXPECT_EQ(boxes.texts[2].toStdU16String(), StatText(28));
        // The save itself went through before the reset question came up, so closing that question
        // does not undo it.
        EXPECT_GT(Count("03:"), 0);
        EXPECT_EQ(SaveResetState, 0);
        EXPECT_EQ(MessageQueue.Count, 0);
    }
    SavedImage.Header.Scanner = 0;
}

// With a file as the source there is no device to send the header to, so the page changes at once
// and is remembered as the last page.
TEST_F(DeviceSaves, PageChangeOfAFileAsksNothing)
{
    CurrentDataPath.SourceKind = SOURCE_FILE;
    d->ShowPage(PAGE_DEFAULT_SETTINGS);
    d->PGC_SettingsChange();
    d->EB_DS_DefaultAngle->SetValue(44);
    UserPage(PAGE_TOOL_SETTINGS);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(LastSettingsPage, PAGE_TOOL_SETTINGS);
}

}  // namespace
