// The small dialogs: system information, language, password, About and help.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MainFixture.h"
#include "link/DeviceIdentity.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ServiceCodes.h"
#include "main/UDlg_About.h"
#include "main/UDlg_Language.h"
#include "main/UDlg_SystemInfo.h"
#include "main/UPasswordDlg.h"
#include "testsupport/RealBoxes.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"

namespace {

// A file that cannot be opened gives an empty string. A check that some text is absent therefore
// passes on a missing file too, and needs a second check for text that must be there.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Leaves WithDevice as the base class has it, where SmallDialogs below turns it off: the labels
// tested here come from a device that GoOnline connects to.
class SystemInfo : public MainFixture {};

TEST_F(SystemInfo, LabelsFromTheDeviceIdentity)
{
    GoOnline();
    // Called directly, so the labels are filled without showing the dialog. It must follow
    // GoOnline, because before a device is identified the same call gives the placeholders tested
    // below.
    Dlg_SystemInfo->FormActivate();
    EXPECT_EQ(Dlg_SystemInfo->windowTitle(), "System info");  // "System &info" without its accelerator mark
    EXPECT_EQ(Dlg_SystemInfo->Label2->text(), ToQString(DiskText(92, false)));
    EXPECT_EQ(Dlg_SystemInfo->L_QZR9_Family->text(), "QZ Talvo9 standard");
    EXPECT_EQ(Dlg_SystemInfo->L_FirmSoftwareVersion->text(), "V01.15.13.007 13.05.2012");
    EXPECT_EQ(Dlg_SystemInfo->L_FirmLoaderVersion->text(), "V01.03.02.000 02.03.2011");
    EXPECT_EQ(Dlg_SystemInfo->L_QZR9_ArticleNr->text(), "5300619 / 1234567.089 / QZ9-Station / L2.50");
    // The comparison is exact, so the blank at the end belongs to the expected text.
    EXPECT_EQ(Dlg_SystemInfo->L_Scanner_ArticleNr->text(), "5300700 / 3654321.001 ");
    EXPECT_EQ(Dlg_SystemInfo->L_IO_Module->text(), ToQString(DiskText(424, false)));
    EXPECT_EQ(Dlg_SystemInfo->L_TPS1_Version->text(), "----------");
    EXPECT_EQ(Dlg_SystemInfo->Label4->text(), "TPS1-Profinet:");
}

class SmallDialogs : public MainFixture {
protected:
    bool WithDevice() override { return false; }
};

// The placeholders differ by label: the firmware version stays empty, the family gets ten dashes
// and the I/O module eight.
TEST_F(SmallDialogs, SystemInfoWithoutDeviceShowsDashes)
{
    Dlg_SystemInfo->FormActivate();
    EXPECT_EQ(Dlg_SystemInfo->L_FirmSoftwareVersion->text(), "");
    EXPECT_EQ(Dlg_SystemInfo->L_QZR9_Family->text(), "----------");
    EXPECT_EQ(Dlg_SystemInfo->L_IO_Module->text(), "--------");
}

// The name holds %1 and %2 on purpose. If the line were built with chained QString::arg calls, a
// marker inside the name would be replaced by a later value and the name would come out altered.
TEST_F(SmallDialogs, DeviceNameIsShownAsItStands)
{
    // The identity globals are set by hand in place of a connected device; FillSystemInfoLabels
    // reads them when it is called, so they have to be set first.
    DeviceIdentified = 1;
    ControlUnitIdNumbers[0] = "5300619";
    ControlUnitIdNumbers[1] = "1234567.089";
    DeviceName = "Line%1 50%2";
    // The values 2 and 5 must come out as L2.50, with two digits after the point.
    DeviceHwRevision[0] = 2;
    DeviceHwRevision[1] = 5;
    FillSystemInfoLabels(Dlg_SystemInfo);
    EXPECT_EQ(Dlg_SystemInfo->L_QZR9_ArticleNr->text(), "5300619 / 1234567.089 / Line%1 50%2 / L2.50");
}

TEST_F(SmallDialogs, LanguageChangeIsWrittenToKonfigCfg)
{
    const std::string cfg = AppFolder + "Konfig.Cfg";
    // Removed first, so that an L:1 found later can only come from this change.
    std::filesystem::remove(cfg);
    // The timer must be set before Language1Click, which returns only when the dialog is closed.
    // The lambda then runs inside the dialog's own event loop; set afterwards, it would never get
    // its turn.
    QTimer::singleShot(0, [] {
        Dlg_Language->RadioGroup1->setItemIndex(1);
        Dlg_Language->BN_Close->click();
    });
    Frm_Main->Language1Click();
    EXPECT_EQ(LanguageIndex, 1);
    EXPECT_EQ(TextFolder, AppFolder + "TEXTE_UNI/DEUTSCH/");
    EXPECT_NE(ReadFile(cfg).find("L:1"), std::string::npos);
    // A message looked up now is German.
    EXPECT_EQ(DiskText(1, false), u"&Datei");

    // The same language again, or Cancel: nothing is written.
    std::filesystem::remove(cfg);
    // Language 1 is still selected from the step before, so closing with BN_Close changes nothing.
    // The file was deleted above, so its mere existence at the end would reveal a write.
    QTimer::singleShot(0, [] { Dlg_Language->BN_Close->click(); });
    Frm_Main->Language1Click();
    // A different entry is chosen here before Cancel, which shows that the choice itself has no
    // effect until the dialog is confirmed.
    QTimer::singleShot(0, [] {
        Dlg_Language->RadioGroup1->setItemIndex(0);
        Dlg_Language->BN_Cancel->click();
    });
    Frm_Main->Language1Click();
    EXPECT_FALSE(std::filesystem::exists(cfg));
    EXPECT_EQ(LanguageIndex, 1);
}

TEST_F(SmallDialogs, LanguageNotOfferedStaysWhenNothingIsChosen)
{
    // No radio button stands for language 3, so the group opens with -1. Confirming must not store
    // that -1 as the language: the index stays 3 and no configuration file appears.
    LanguageIndex = 3;
    BuildTextFolder();
    QTimer::singleShot(0, [] {
        EXPECT_EQ(Dlg_Language->RadioGroup1->itemIndex(), -1);
        Dlg_Language->BN_Close->click();
    });
    Frm_Main->Language1Click();
    EXPECT_EQ(LanguageIndex, 3);
    EXPECT_FALSE(std::filesystem::exists(AppFolder + "Konfig.Cfg"));
}

TEST_F(SmallDialogs, HelpFileOfTheLanguageOpensThroughTheShell)
{
    // The opened files are recorded in call order, so opened[3] belongs to language 4, not 3.
    // Languages 0 and 2 both get the English help.
    for (int language : {0, 1, 2, 4}) {
        LanguageIndex = language;
        Frm_Main->Help1Click();
    }
    ASSERT_EQ(prompts->opened.size(), 4u);
    EXPECT_EQ(prompts->opened[0], AppFolder + "Documents/QZKonfig9HelpEn.html");
    EXPECT_EQ(prompts->opened[1], AppFolder + "Documents/QZKonfig9HelpDt.html");
    EXPECT_EQ(prompts->opened[2], AppFolder + "Documents/QZKonfig9HelpEn.html");
    EXPECT_TRUE(std::filesystem::exists(prompts->opened[1]));
    EXPECT_TRUE(std::filesystem::exists(prompts->opened[3]));
}

// OpenLink takes the address from the label's text. Of the four calls, the file: address and the
// empty text must leave no entry, so exactly the first and the last are compared, in order.
TEST_F(SmallDialogs, AboutOpensOnlyWebLinks)
{
    Dlg_About->OpenLink(Dlg_About->L_HL_KRD);
    Dlg_About->L_HL_KRD_QZR->setText("file:///etc/passwd");
    Dlg_About->OpenLink(Dlg_About->L_HL_KRD_QZR);
    Dlg_About->L_HL_KRD_QZR->setText("");
    Dlg_About->OpenLink(Dlg_About->L_HL_KRD_QZR);
    Dlg_About->L_HL_KRD_QZR->setText("http://www.example.com/qz");
    Dlg_About->OpenLink(Dlg_About->L_HL_KRD_QZR);
    EXPECT_EQ(prompts->opened,
              (std::vector<std::string>{Dlg_About->L_HL_KRD->text().toStdString(), "http://www.example.com/qz"}));
    EXPECT_EQ(Dlg_About->VersStr->text(), "1.32.01");
}

TEST_F(SmallDialogs, PasswordWithoutCodesIsAlwaysWrong)
{
    QTimer::singleShot(0, [] {
        PasswordDlg->Password->setText("anything");
        PasswordDlg->OKBtn->click();
    });
    EXPECT_EQ(AskServicePassword(), 0);
    // Without this step the second try would fall within the wait: the prompt would stay open, and
    // as the timer fires only once, nothing would close it and AskServicePassword would not
    // return.
    now += 60000;  // past the wait after a wrong code
    QTimer::singleShot(0, [] {
        PasswordDlg->Password->setText("");
        PasswordDlg->OKBtn->click();
    });
    EXPECT_EQ(AskServicePassword(), 0);
}

// AskServicePassword gives 0 for a wrong code, 1 for Cancel and the slot number plus one for a
// match, so slot 1 gives 2 and slot 2 gives 3.
TEST_F(SmallDialogs, PasswordMatchesTheStoredCodesAndIsNeverKept)
{
    std::string error;
    // 10000 is the lowest iteration count SetServiceCode accepts, which keeps the hashing in the
    // tests short.
    ASSERT_TRUE(SetServiceCode(1, "first-code", &error, 10000)) << error;
    ASSERT_TRUE(SetServiceCode(2, "second-code", &error, 10000)) << error;
    const std::string file = ReadFile(ServiceCodeFile());
    EXPECT_EQ(file.find("first-code"), std::string::npos);
    EXPECT_EQ(file.find("second-code"), std::string::npos);
    // Also proves that the file was really read: an empty string would pass the two checks above.
    EXPECT_NE(file.find("1:pbkdf2-sha256:10000:"), std::string::npos);
    // Every user of the program reads the hashes; only the owner writes them.
    EXPECT_EQ(std::filesystem::status(ServiceCodeFile()).permissions(), std::filesystem::perms(0644));

    // Moves the clock before each try, so a wrong code in one call cannot hold up the next. The
    // timer is set before the blocking prompt opens.
    auto ask = [this](const char* typed, bool ok) {
        now += 60000;  // past the wait after a wrong code
        QTimer::singleShot(0, [typed, ok] {
            PasswordDlg->Password->setText(typed);
            (ok ? PasswordDlg->OKBtn : PasswordDlg->CancelBtn)->click();
        });
        return AskServicePassword();
    };
    EXPECT_EQ(ask("first-code", true), 2);
    EXPECT_TRUE(PasswordDlg->Password->text().isEmpty());
    EXPECT_EQ(ask("second-code", true), 3);
    // The blank at the end counts: typed text is not trimmed before it is compared.
    EXPECT_EQ(ask("second-code ", true), 0);
    // Cancel wins even over a correct code in the field.
    EXPECT_EQ(ask("first-code", false), 1);
    // A second showing starts empty.
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(PasswordDlg->Password->text().isEmpty());
        PasswordDlg->CancelBtn->click();
    });
    EXPECT_EQ(AskServicePassword(), 1);
    // Removing the first code: it no longer opens anything.
    ASSERT_TRUE(SetServiceCode(1, "", &error));
    EXPECT_EQ(ask("first-code", true), 0);
    // The results are tied to the slot, not to the position in the file: with slot 1 gone, slot 2
    // still gives 3.
    EXPECT_EQ(ask("second-code", true), 3);
}

}  // namespace

namespace {

TEST(RadioGroup, AllowsNoChoiceAndReportsChangesByCodeAndByTheUser)
{
    TRadioGroup group;
    group.setItems({"a", "b", "c"});
    std::vector<int> changes, clicks;
    QObject::connect(&group, &TRadioGroup::changed, [&](int i) { changes.push_back(i); });
    QObject::connect(&group, &TRadioGroup::itemClicked, [&](int i) { clicks.push_back(i); });
    EXPECT_EQ(group.itemIndex(), -1);
    group.setItemIndex(1);
    group.setItemIndex(1);  // no change, no report
    // Qt does not let the checked button of an exclusive group be unchecked directly, so going
    // back to no choice needs the group's own handling.
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
    group.findChildren<QRadioButton*>()[2]->click();
    EXPECT_EQ(group.itemIndex(), 2);
    // Setting 1, then -1, then clicking the third button reports 1, -1 and 2 as changes; the click
    // is the only one of these that also reaches itemClicked.
    EXPECT_EQ(changes, (std::vector<int>{1, -1, 2}));
    EXPECT_EQ(clicks, std::vector<int>{2});
}

}  // namespace

namespace {

// The program's own message box for questions with captioned buttons: Escape closes it without a
// button, a click gives that button's index.
TEST(QtChoiceBox, EscapeGivesNoButtonAndAClickItsIndex)
{
    QtPrompts qt;
    // The box blocks its caller, so the key is sent from a timer queued beforehand. It goes
    // straight to the active modal widget and does not depend on keyboard focus.
    auto escape = [] {
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &key);
            }
        });
    };
    escape();
    EXPECT_EQ(qt.ChooseButton(MsgKind::Question, u"", u"Which?", {u"A", u"Light", u"C"}), -1);
    // The button is found by its caption, because the order on screen may differ from the order of
    // the list. Light is the second caption passed, so the answer is 1.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            for (auto* b : box->findChildren<QPushButton*>())
                if (b->text() == "Light") b->click();
    });
    EXPECT_EQ(qt.ChooseButton(MsgKind::Question, u"", u"Which?", {u"A", u"Light", u"C"}), 1);
    // The close box ends it without a button too.
    RealBoxes closed({RealBoxes::CloseBox()});
    EXPECT_EQ(GetPrompts().ChooseButton(MsgKind::Question, u"", u"Which?", {u"A", u"Light", u"C"}), -1);
    EXPECT_EQ(closed.unexpected, 0);
}

// The program's message box: Escape and the close box end it without an answer, which is Cancel,
// also where the box has no Cancel button of its own (never taken as No); a box with only OK
// answers OK. Each button still answers itself.
TEST(QtMessageBox, EscapeAndTheCloseBoxAnswerCancel)
{
    // QMessageBox by itself treats the No button of a Yes/No box as its escape button, so Escape
    // would answer No. The YesNo row fails if that behaviour comes through.
    const struct {
        MsgButtons buttons;
        MsgResult closed;
    } cases[] = {
        {MsgButtons::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgResult::Cancel},
        {MsgButtons::YesNoCancel, MsgResult::Cancel},
        {MsgButtons::RetryCancel, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgResult::Cancel},
        {MsgButtons::IgnoreCancel, MsgResult::Cancel},
        {MsgButtons::YesCancel, MsgResult::Cancel},
    };
    for (const auto& c : cases)
        for (bool escape : {true, false}) {
            SCOPED_TRACE(testing::Message() << "buttons " << int(c.buttons) << (escape ? ", Escape" : ", close box"));
            // Made anew for each round, so the counts checked below belong to one box only.
            RealBoxes boxes({escape ? RealBoxes::EscapeKey() : RealBoxes::CloseBox()});
            EXPECT_EQ(GetPrompts().MessageBox(MsgKind::Question, u"", u"Go on?", c.buttons), c.closed);
            EXPECT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.unexpected, 0);
        }
    // The three presses are used up in this order, one for each of the three calls below.
    RealBoxes boxes(
        {RealBoxes::Press(QMessageBox::No), RealBoxes::Press(QMessageBox::Yes), RealBoxes::Press(QMessageBox::Abort)});
    EXPECT_EQ(GetPrompts().MessageBox(MsgKind::Question, u"", u"Go on?", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(GetPrompts().MessageBox(MsgKind::Question, u"", u"Go on?", MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(GetPrompts().MessageBox(MsgKind::Error, u"", u"Failed.", MsgButtons::AbortRetryIgnore), MsgResult::Abort);
}

}  // namespace
