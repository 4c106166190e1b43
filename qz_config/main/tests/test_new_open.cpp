// New and Open of a configuration: the two questions, a file, the device.
#include <QPushButton>
#include <QTimer>

#include "TextEdit.h"

#include "MainFixture.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "editors/UDlg_Program.h"
#include "main/UDlg_SrcAuswahl.h"
#include "scanner/ScannerState.h"
#include "texts/DatenPfad.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "transfer/Transfer.h"

namespace {

class NewConfiguration : public MainFixture {
protected:
    bool WithDevice() override { return false; }
    int New()
    {
        WindowMode = 2;
        return SelectAndLoadConfiguration(1);
    }
};

TEST_F(NewConfiguration, LightAndLinearHeadWriteTheirDefaults)
{
    prompts->AnswerChoice(1);  // "Light"
    prompts->AnswerChoice(2);  // "WZ5LIN"
    ASSERT_EQ(New(), 1);
    const ConfigHeader& h = CurrentImage.Header;
    EXPECT_EQ(h.Variant, 4);
    EXPECT_EQ(FamilyFlag40, 1);
    EXPECT_EQ(FamilyFlag10, 0);
    EXPECT_EQ(h.DefaultOut3Funktion, 8);
    EXPECT_EQ(h.DefaultOut4Funktion, 0);
    EXPECT_EQ(h.InFunc1, 1);
    EXPECT_EQ(h.InFunc3, 6);
    EXPECT_EQ(h.SetupFlag, 1);
    EXPECT_EQ(h.Position1, 2500);
    EXPECT_EQ(h.Position2, 10000);
    EXPECT_EQ(h.DefaultAngle, 10000);
    EXPECT_EQ(h.DefaultTolerance, 100);
    EXPECT_EQ(h.Scanner, 7);
    EXPECT_EQ(h.RotDir, 1);
    // The settings dialog's list comes from the program folder's SCANNER.LST: code 7 is its
    // linear head.
    ASSERT_EQ(ScannerNames.size(), 12u);
    EXPECT_EQ(ScannerNames[7], u"RL-100 Linear");
    EXPECT_TRUE(ScannerIsLinear(7));
    EXPECT_EQ(ScannerNames.back(), u"USER_1_NotDef");
    EXPECT_EQ(AutoDetectText, "WZ_AutoDetect");
    EXPECT_EQ(MainFlags.LinearPreset, 1);
    EXPECT_EQ(CurrentDataPath.FilePath, "NEWFILE");
    EXPECT_EQ(CurrentDataPath.NewFile, 1);
    // The questions and their buttons.
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[0].text, DiskText(188, true));
    EXPECT_EQ(prompts->shown[0].choices,
              (std::vector<std::u16string>{DiskText(189, true), u"Light", DiskText(190, true)}));
    EXPECT_EQ(prompts->shown[1].text, DiskText(206, true));
    EXPECT_EQ(prompts->shown[1].choices,
              (std::vector<std::u16string>{DiskText(204, true), DiskText(205, true), u"WZ5LIN"}));
}

TEST_F(NewConfiguration, SmallModelAsksOneQuestionAndPreparesFourFunctions)
{
    prompts->AnswerChoice(2);  // four functions
    ASSERT_EQ(New(), 1);
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(CurrentImage.Header.Variant, 1);
    EXPECT_EQ(FamilyFlag10, 1);
    EXPECT_EQ(CurrentImage.Header.SetupFlag, 0);
    EXPECT_EQ(CurrentImage.Functions[0].Used, 1);
    EXPECT_EQ(CurrentImage.Functions[1].Used, 0);
    EXPECT_EQ(CurrentImage.Functions[2].TeachAngle, -27000);
    EXPECT_EQ(CurrentImage.Functions[3].TeachAngle, 27000);
}

TEST_F(NewConfiguration, StandardAnswersAndClosedQuestions)
{
    prompts->AnswerChoice(0);
    prompts->AnswerChoice(1);  // rotating with setup
    ASSERT_EQ(New(), 1);
    EXPECT_EQ(CurrentImage.Header.Variant, 0);
    EXPECT_EQ(CurrentImage.Header.SetupFlag, 1);
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 100);
    EXPECT_EQ(CurrentImage.Header.DefaultTolerance, 1000);
    EXPECT_EQ(MainFlags.LinearPreset, 0);

    // The first question closed without a button: nothing more is asked.
    prompts->Clear();
    EXPECT_EQ(New(), 0);
    EXPECT_EQ(prompts->shown.size(), 1u);
    // The second closed: the family 0x40 changes stay, the result is 0.
    prompts->Clear();
    prompts->AnswerChoice(1);
    EXPECT_EQ(New(), 0);
    EXPECT_EQ(CurrentImage.Header.DefaultOut3Funktion, 8);
    EXPECT_EQ(prompts->shown.size(), 2u);
}

class OpenConfiguration : public MainFixture {};

TEST_F(OpenConfiguration, FromAFileChosenInTheSourceDialog)
{
    ConfigImage image{};
    SetImageDefaults();
    image = CurrentImage;
    image.Header.DefaultAngle = 12345;
    image.Header.Variant = 4;
    image.Functions[3].Used = 1;
    const std::string path = appDir + "/CD_DATA/station.CDX";
    ASSERT_TRUE(WriteConfigFile(path, image));
    CurrentImage = ConfigImage{};
    prompts->AnswerFile(path);
    SaveToDeviceBarred = 1;
    QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_File->click(); });
    // The settings dialog is shown modally with the configuration: closed as soon as it shows.
    bool settingsShown = false;
    int32_t shownDefaultAngle = 0;
    QTimer closeSettings;
    closeSettings.setInterval(5);
    QObject::connect(&closeSettings, &QTimer::timeout, [&] {
        if (Dlg_Program && Dlg_Program->isVisible()) {
            settingsShown = true;
            shownDefaultAngle = DoubleToHundredths(Dlg_Program->EB_DS_DefaultAngle->GetValue());
            Dlg_Program->BN_Close->click();
        }
    });
    closeSettings.start();
    Frm_Main->Open1Click();
    closeSettings.stop();
    EXPECT_TRUE(settingsShown);
    EXPECT_EQ(shownDefaultAngle, 12345);
    EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_FILE);
    EXPECT_EQ(CurrentDataPath.FilePath, path);
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 12345);
    EXPECT_EQ(CurrentImage.Functions[3].Used, 1);
    EXPECT_EQ(FamilyFlag40, 1);
    ASSERT_EQ(prompts->fileDialogs.size(), 1u);
    EXPECT_EQ(prompts->fileDialogs[0].folder, AppFolder + "CD_DATA");
    EXPECT_EQ(prompts->fileDialogs[0].title, DiskText(153, false));
    // Open's closing step.
    EXPECT_EQ(SaveToDeviceBarred, 0);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_EQ(WindowMode, 1);
}

TEST_F(OpenConfiguration, SaveAsStartsInTheDataFolderUnlessThereIsAFileName)
{
    auto saveAs = [this](const std::string& answer) {
        prompts->AnswerFile(answer);
        SourceDialogMode = 1;
        QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_File->click(); });
        Dlg_SrcAuswahl->exec();
        return prompts->fileDialogs.back();
    };
    const std::string dataFolder = AppFolder + "CD_DATA";
    const std::string chosen = dataFolder + "/line4.CDX";
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.FilePath = "NEWFILE";
    FileDialogRequest request = saveAs(chosen);
    EXPECT_EQ(request.folder, dataFolder);
    EXPECT_EQ(request.fileName, "");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_EQ(request.title, DiskText(154, false));
    EXPECT_EQ(CurrentDataPath.FilePath, chosen);
    EXPECT_EQ(FileDialogResult, 1);
    // The next Save As proposes that file and does not ask before overwriting it.
    request = saveAs("");
    EXPECT_EQ(request.fileName, chosen);
    EXPECT_FALSE(request.overwritePrompt);
    EXPECT_EQ(FileDialogResult, 0);
    EXPECT_EQ(CurrentDataPath.FilePath, chosen);
    // A configuration read from the device has no file name: the dialog starts in the data folder.
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentDataPath.FilePath.clear();
    request = saveAs("");
    EXPECT_EQ(request.folder, dataFolder);
    EXPECT_EQ(request.fileName, "");
}

TEST_F(OpenConfiguration, CancelledSourceDialogLoadsNothing)
{
    CurrentImage.Header.DefaultAngle = 777;
    QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_Cancel->click(); });
    EXPECT_EQ(SelectAndLoadConfiguration(0), 0);
    EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_NONE);
    EXPECT_EQ(CurrentImage.Header.DefaultAngle, 777);
    EXPECT_EQ(FileDialogResult, 0);
}

TEST_F(OpenConfiguration, FromTheDeviceOnlyWhileItIsAvailable)
{
    // Offline, the device button stays disabled.
    Tick();
    EXPECT_FALSE(Dlg_SrcAuswahl->BN_QZ_Talvo->isEnabled());
    GoOnline();
    Tick();
    ASSERT_TRUE(Dlg_SrcAuswahl->BN_QZ_Talvo->isEnabled());
    SaveToDeviceBarred = 1;
    Tick();
    EXPECT_FALSE(Dlg_SrcAuswahl->BN_QZ_Talvo->isEnabled());
    SaveToDeviceBarred = 0;
    Tick();
    // Upload: the status answer outstanding is taken first by the transfer itself.
    ASSERT_EQ(LoadFromDeviceThroughSourceChoice(), 1);
    EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
    EXPECT_EQ(CurrentDataPath.FilePath, "");
    EXPECT_EQ(CurrentDataPath.UserSetNumber, 0);
    EXPECT_EQ(std::memcmp(&CurrentImage, &SavedImage, sizeof CurrentImage), 0);
    // The settings dialog's list comes from the device's sets.
    ASSERT_EQ(ScannerNames.size(), 12u);
    EXPECT_EQ(ScannerNames[0], u"WZ_AutoDetect");
    EXPECT_EQ(ScannerNames[7], u"RL-100 Linear");
    EXPECT_EQ(AutoDetectText, "RS-30 Standard*");
    // No question for a configuration read from the device.
    EXPECT_TRUE(prompts->shown.empty());
}

// File > Open from the device, chosen while the acknowledge of a command that the main loop has
// just sent is still to come (a KO reset, a Go Pos, or the stop owed to a device that is back
// after a step was cut off): the transfer settles that acknowledge first and reads the
// configuration from its own answers.
TEST_F(OpenConfiguration, FromTheDeviceRightAfterACommandWentOut)
{
    GoOnline();
    DrainQueue(1);
    struct Case {
        const char* name;
        uint8_t sub;  // 0: the owed step stop
    } cases[] = {{"a KO reset", 6}, {"a Go Pos", 1}, {"the owed step stop", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sub != 0) {
            DeviceMessage m = MakeRequest(0x02, 55);
            m[4] = c.sub;
            ReplaceQueuedMessages(&m, 1);
        } else {
            LinkState.StepStopsOwed = {DeviceIdentityKey()};
        }
        ASSERT_EQ(LinkState.StatusAnswerPending, 0);
        Tick();  // the command goes out
        ASSERT_EQ(LinkState.AckPending, 1);
        WindowMode = 2;
        QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_QZ_Talvo->click(); });
        EXPECT_EQ(SelectAndLoadConfiguration(0), 1);
        EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
        EXPECT_TRUE(prompts->shown.empty());  // no error
        prompts->shown.clear();
        EXPECT_EQ(LinkState.AckPending, 0);
        EXPECT_EQ(MessageQueue.Count, 0);
        EXPECT_TRUE(LinkState.StepStopsOwed.empty());
        EXPECT_EQ(LinkState.StepAtDevice, 0);
        DrainQueue(1);
    }
}

}  // namespace

namespace {

TEST_F(NewConfiguration, SettingsDialogIsShownInPlaceOfTheMainWindowAfterASuccessfulNew)
{
    int shown = 0;
    int modeWhileShown = 0;
    bool mainHidden = false;
    MainCommands.ShowProgramDialog = [&] {
        ++shown;
        modeWhileShown = WindowMode;
        mainHidden = !Frm_Main->isVisible();
    };
    Frm_Main->show();
    prompts->AnswerChoice(0);
    prompts->AnswerChoice(0);
    Frm_Main->New1Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(modeWhileShown, 2);
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(Frm_Main->isVisible());
    EXPECT_EQ(WindowMode, 1);
    EXPECT_EQ(ActiveStatusBar, Frm_Main->StatusBar1);
    // Abandoned: no dialog, and the window mode stays until the next switch.
    Frm_Main->New1Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(WindowMode, 2);
}

}  // namespace

namespace {

TEST_F(NewConfiguration, TheSettingsDialogTakesTheStatusWhileItIsInFront)
{
    ASSERT_NE(Dlg_Program, nullptr);
    Frm_Main->show();
    prompts->AnswerChoice(0);
    prompts->AnswerChoice(0);
    prompts->Answer(MsgResult::No);  // closed without saving the new configuration
    bool shown = false, statusThere = false;
    QTimer::singleShot(0, [&] {
        shown = Dlg_Program->isVisible() && !Frm_Main->isVisible();
        statusThere = ActiveStatusBar != Frm_Main->StatusBar1 && ActiveStatusBar != nullptr;
        Dlg_Program->done(QDialog::Rejected);
    });
    Frm_Main->New1Click();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(statusThere);
    EXPECT_EQ(ActiveStatusBar, Frm_Main->StatusBar1);
    EXPECT_TRUE(Frm_Main->isVisible());
    EXPECT_EQ(WindowMode, 1);
}

}  // namespace
