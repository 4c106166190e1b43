// The setup wizards headless with scripted answers: Calculate, Clear, Enter, the close query
// with the header after each way of closing, the reset by the settings dialog and Configurate.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ProgramFixture.h"
#include "testsupport/ButtonKeys.h"
#include "main/StatusHub.h"
#include "main/TStatusBar.h"
#include "setup/SetupDrawing.h"
#include "setup/SetupWizard.h"
#include "setup/UDlg_Setup_1Tool_M1.h"
#include "setup/UDlg_Setup_1Tool_M2.h"
#include "setup/UDlg_Setup_3Tool.h"
#include "texts/Conversions.h"
#include "texts/ShowError.h"
#include "texts/ui/TPanel.h"

namespace {

// Holds one wizard of each kind beside the settings dialog of the base fixture. Each wizard enters
// itself in a global pointer when built and takes itself out when destroyed, so a test has exactly
// one registered object per kind.
class SetupWizards : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Set before the wizards exist, because the tests both feed and expect texts with a
        // decimal point, such as "90.00".
        DecimalSeparator = u'.';
        m1 = std::make_unique<TDlg_Setup_1Tool_M1>();
        m2 = std::make_unique<TDlg_Setup_1Tool_M2>();
        three = std::make_unique<TDlg_Setup_3Tool>();
    }
    void TearDown() override
    {
        // The wizards go before the base fixture takes down what they were built on.
        three.reset();
        m2.reset();
        m1.reset();
        ProgramFixture::TearDown();
    }

    // A taught angle as the status decoding delivers it.
    static void Taught(int which, const char* text)
    {
        // Numbers 1 to 3 mean the rows of the three-tool wizard, 5 means method 1 and 6 method 2.
        // In the three-tool wizard this signal only sets the panel text, so a second signal
        // follows for the Calculate buttons.
        emit StatusHub::Instance().SetupObjectAngle(which, QString::fromLatin1(text));
        emit StatusHub::Instance().UpdateCalculateButtons();
    }
    static std::string ErrorText(int code)
    {
        return Utf16ToUtf8(BuildErrorMessage(ErrorInfo{code, KIND_ERROR, ERR_HOST}));
    }
    void Header(int32_t vd, int32_t rtl, int32_t ra)
    {
        // Values are hundredths in the order distance, reference length, angle, which is not the
        // order in which the solvers return them.
        CurrentImage.Header.VertDistance = vd;
        CurrentImage.Header.RefToolLength = rtl;
        CurrentImage.Header.RefAngle90 = ra;
    }
    void ExpectHeader(int32_t vd, int32_t rtl, int32_t ra, const char* what)
    {
        EXPECT_EQ(CurrentImage.Header.VertDistance, vd) << what;
        EXPECT_EQ(CurrentImage.Header.RefToolLength, rtl) << what;
        EXPECT_EQ(CurrentImage.Header.RefAngle90, ra) << what;
    }
    // Method 2 with the worked example computed: VD 4.00, RA 126.87, RTL 97.00.
    void CalculatedM2()
    {
        // Activation comes first because the wizard compares its inputs with those it had then;
        // the values set below therefore count as changes.
        m2->FormActivate();
        m2->EB_Distance1->SetValue(5);
        m2->EB_Distance2->SetValue(5);
        m2->EB_Distance3->SetValue(6);
        m2->EB_ToolLength1->SetValue(100);
        // Must come before the click: Qt ignores click() on a disabled button, and Calculate stays
        // disabled until an angle is there.
        Taught(6, "90.00");
        m2->BN_Calculate->click();
    }

    std::unique_ptr<TDlg_Setup_1Tool_M1> m1;
    std::unique_ptr<TDlg_Setup_1Tool_M2> m2;
    std::unique_ptr<TDlg_Setup_3Tool> three;
};

TEST_F(SetupWizards, CaptionsNameTheProgramAndTheMethod)
{
    // The numbers are the ones each constructor passes to FormCreate, and they also index the
    // method list of the settings dialog.
    const std::pair<TSetupWizard*, int> wizards[] = {{m1.get(), 0}, {m2.get(), 1}, {three.get(), 2}};
    for (const auto& [wizard, method] : wizards) {
        wizard->FormActivate();
        EXPECT_EQ(wizard->windowTitle(),
                  QStringLiteral("QZ-Config / ") + program->RBG_SU_SelectMode->items().at(method));
        EXPECT_NE(wizard->windowTitle(), wizard->objectName());
    }
}

TEST_F(SetupWizards, ThePictureAndTheControlsBeginAtTheTop)
{
    for (TSetupWizard* wizard : {static_cast<TSetupWizard*>(m1.get()), static_cast<TSetupWizard*>(m2.get()),
                                 static_cast<TSetupWizard*>(three.get())}) {
        SCOPED_TRACE(wizard->objectName().toStdString());
        int top = wizard->height();
        // Only direct children are measured, since the y of a deeper widget is relative to its own
        // parent.
        for (QWidget* w : wizard->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_GE(w->y(), 0) << w->objectName().toStdString();
            top = std::min(top, w->y());
        }
        // No empty band above them: the drawing begins with its picture.
        EXPECT_LE(top, 16);
        // The picture need not start at the widget's own top edge, so the offset of its content is
        // added before comparing.
        EXPECT_LE(wizard->Image1->y() + wizard->Image1->ContentTop(), 16);
        // QRect::bottom() is top + height - 1, so a bar flush with the lower edge ends at height -
        // 1.
        EXPECT_EQ(wizard->StatusBar1->geometry().bottom(), wizard->height() - 1);
    }
}

TEST_F(SetupWizards, TaughtAngleReachesItsWizardAndEveryCalculateButtonFollowsItsOwnCheck)
{
    for (TSetupWizard* w : std::initializer_list<TSetupWizard*>{m1.get(), m2.get(), three.get()})
        EXPECT_FALSE(w->BN_Calculate->isEnabled());
    Taught(5, "90.00");
    EXPECT_EQ(m1->P_ObjAngle1->text(), "90.00");
    EXPECT_TRUE(m1->BN_Calculate->isEnabled());
    EXPECT_TRUE(m2->P_ObjAngle1->text().isEmpty());
    EXPECT_FALSE(m2->BN_Calculate->isEnabled());
    Taught(1, "111.80");
    Taught(2, "90.00");
    // Two of the three angles are not enough.
    EXPECT_FALSE(three->BN_Calculate->isEnabled());
    Taught(3, "59.04");
    // No tool length has been entered yet: the button follows the angles alone, and the lengths
    // are checked on the click.
    EXPECT_TRUE(three->BN_Calculate->isEnabled());
    EXPECT_EQ(three->P_ObjAngle3->text(), "59.04");
    // Each Teach queues one setup teach with its wizard's code.
    struct Row {
        QPushButton* button;
        int32_t code;
    };
    for (const Row& r : {Row{m1->BN_SU_Teach1, 0x2005}, Row{m2->BN_SU_Teach1, 0x2006}, Row{three->BN_SU_Teach1, 0x2001},
                         Row{three->BN_SU_Teach2, 0x2002}, Row{three->BN_SU_Teach3, 0x2003}}) {
        // Starts with a count of 3, so the expected 1 shows that a Teach drops what was waiting
        // and does not add a fourth message.
        MessageQueue.Count = 3;
        r.button->click();
        EXPECT_EQ(TeachResultTarget, r.code);
        EXPECT_EQ(MessageQueue.Count, 1);
        EXPECT_EQ(MessageQueue.Slots[0].bytes[4], 8);  // setup teach
    }
}

TEST_F(SetupWizards, CalculateShowsResultsOrAnErrorWithEmptyPanels)
{
    Header(5000, 10000, 0);
    // Activation fills in 50.00 and 100.00 from the header, so only the tool length and the angle
    // are left to supply. The result is 90 + atan(20 / 50) = 111.80.
    m1->FormActivate();
    m1->EB_ToolLength1->SetValue(120);
    Taught(5, "90.00");
    m1->BN_Calculate->click();
    EXPECT_EQ(m1->P_RefAngle90->text(), "111.80");
    EXPECT_TRUE(prompts.shown.empty());

    // Method 2: the worked example, then distances without a triangle.
    CalculatedM2();
    EXPECT_EQ(m2->P_VertDistance->text(), "4.00");
    EXPECT_EQ(m2->P_RefAngle90->text(), "126.87");
    EXPECT_EQ(m2->P_RefToolLength->text(), "97.00");
    // Sides 1, 1 and 5 cannot meet, so the inputs pass the check for zero and it is the solver
    // that fails, with message 10.
    m2->EB_Distance1->SetValue(1);
    m2->EB_Distance2->SetValue(1);
    m2->EB_Distance3->SetValue(5);
    m2->BN_Calculate->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.LastText(), ErrorText(10));
    for (TPanel* p : {m2->P_VertDistance, m2->P_RefAngle90, m2->P_RefToolLength}) EXPECT_TRUE(p->text().isEmpty());

    // Three tools in any row order, then two equal lengths: inputs not ready although offered.
    three->EB_ToolLength1->SetValue(130);
    three->EB_ToolLength2->SetValue(80);
    three->EB_ToolLength3->SetValue(100);
    Taught(1, "59.04");
    Taught(2, "111.80");
    Taught(3, "90.00");
    three->BN_Calculate->click();
    // 50.01 and not 50.00, because the taught angles are rounded to hundredths of a degree.
    EXPECT_EQ(three->P_VertDistance->text(), "50.01");
    EXPECT_EQ(three->P_RefAngle90->text(), "90.00");
    EXPECT_EQ(three->P_RefToolLength->text(), "100.00");
    // Now equal to the second length. The angles are still there, so the button stays enabled and
    // the click itself has to refuse, with message 9.
    three->EB_ToolLength3->SetValue(80);
    three->BN_Calculate->click();
    EXPECT_EQ(prompts.LastText(), ErrorText(9));
    EXPECT_TRUE(three->P_RefAngle90->text().isEmpty());

    // Method 1 with a vertical distance of 0: inputs not ready.
    m1->EB_VertDistance->SetValue(0);
    // The other inputs are still valid from the first part of the test, so the zero distance alone
    // causes the refusal.
    m1->BN_Calculate->click();
    EXPECT_EQ(prompts.LastText(), ErrorText(9));
    EXPECT_TRUE(m1->P_RefAngle90->text().isEmpty());
    ExpectHeader(5000, 10000, 0, "Calculate stores nothing");

    // Clear empties the wizard.
    three->BN_Clear->click();
    EXPECT_EQ(three->EB_ToolLength1->GetValue(), 0.0);
    EXPECT_TRUE(three->P_ObjAngle1->text().isEmpty());
    EXPECT_FALSE(three->BN_Calculate->isEnabled());
}

TEST_F(SetupWizards, EnterInAnInputFieldPressesCalculateNeverOk)
{
    Header(5000, 10000, 0);
    m1->show();
    m1->FormActivate();
    Taught(5, "90.00");
    m1->EB_ToolLength1->setFocus();
    // Entered as text, the form in which typing leaves it, so Calculate has to read it from the
    // field.
    m1->EB_ToolLength1->setText(QStringLiteral("120.00"));
    QTest::keyClick(m1->EB_ToolLength1, Qt::Key_Return);
    // The results are complete after the calculation, so an Enter that also reached Ok would have
    // closed the wizard.
    EXPECT_TRUE(m1->isVisible());
    EXPECT_EQ(m1->P_RefAngle90->text(), "111.80");
    ExpectHeader(5000, 10000, 0, "Enter");
    m1->hide();
}

// How the wizard is closed: its buttons, the close box, Escape.
enum class Way { Ok, Cancel, CloseBox, Escape };

// Sends each way of closing through its own Qt path: a button click, close() for the close box,
// and a key event to the dialog for Escape, which QDialog handles apart from close().
void CloseBy(TSetupWizard* w, Way way)
{
    switch (way) {
    case Way::Ok: w->BN_Close->click(); break;
    case Way::Cancel: w->BN_Cancel->click(); break;
    case Way::CloseBox: w->close(); break;
    case Way::Escape: QTest::keyClick(w, Qt::Key_Escape); break;
    }
}

// The Teach buttons start a scan that moves the scanner: no key with a modifier and no key held
// down when the focus came presses them.
TEST_F(SetupWizards, TeachButtonsTakeOnlyAPlainPress)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    struct Wizard {
        QDialog* dialog;
        std::vector<QAbstractButton*> teach;
    };
    const Wizard wizards[] = {
        {m1.get(), {m1->BN_SU_Teach1}},
        {m2.get(), {m2->BN_SU_Teach1}},
        {three.get(), {three->BN_SU_Teach1, three->BN_SU_Teach2, three->BN_SU_Teach3}},
    };
    for (const Wizard& w : wizards) {
        w.dialog->show();
        // Key presses and focus need an active window, so each wizard is made active before its
        // buttons are tried.
        QApplication::setActiveWindow(w.dialog);
        // A press is recognised by the queue growing. The first function reads the count, and the
        // second puts back an empty queue so that one press cannot be taken for the next.
        ExpectOnlyPlainPresses(
            w.teach, [] { return MessageQueue.Count; }, [] { MessageQueue = TMessageQueue{}; });
        w.dialog->hide();
    }
}

TEST_F(SetupWizards, CloseQueryStoresAsksOrWarnsByTheWayOfClosing)
{
    struct Row {
        const char* what;
        Way way;
        std::vector<MsgResult> answers;
        // Questions is the number of prompts expected. Closed and stored are separate because
        // Cancel in the prompt leaves the wizard open with the header unchanged.
        size_t questions;
        bool closed, stored;
    };
    const Row rows[] = {
        {"Ok stores without a question", Way::Ok, {}, 0, true, true},
        {"Cancel discards without a question", Way::Cancel, {}, 0, true, false},
        {"close box, Yes stores", Way::CloseBox, {MsgResult::Yes}, 1, true, true},
        {"close box, No discards", Way::CloseBox, {MsgResult::No}, 1, true, false},
        {"close box, Cancel stays open", Way::CloseBox, {MsgResult::Cancel}, 1, false, false},
        {"Escape asks as the close box", Way::Escape, {MsgResult::Cancel}, 1, false, false},
    };
    for (const Row& r : rows) {
        // These values differ from all three results, 400, 9700 and 12687, so the header shows
        // clearly whether the results were stored.
        Header(100, 200, 300);
        prompts.Clear();
        m2->show();
        CalculatedM2();
        // The answers are queued before closing because the prompt appears inside the close call
        // and needs its answer there.
        for (MsgResult a : r.answers) prompts.Answer(a);
        CloseBy(m2.get(), r.way);
        EXPECT_EQ(prompts.shown.size(), r.questions) << r.what;
        if (r.questions) {
            EXPECT_EQ(Utf16ToUtf8(prompts.shown.back().text), Utf16ToUtf8(DiskText(352, false))) << r.what;
        }
        EXPECT_EQ(!m2->isVisible(), r.closed) << r.what;
        if (r.stored)
            ExpectHeader(400, 9700, 12687, r.what);
        else
            ExpectHeader(100, 200, 300, r.what);
        // The flag must be down again after each way of closing. Left set, a later click on the
        // close box would pass for a button and skip the question.
        EXPECT_FALSE(m2->ClosedByButton) << r.what;
        // The rows that end with Cancel leave the wizard open; hiding it gives the next row the
        // same start without another close query.
        m2->hide();
    }
}

TEST_F(SetupWizards, MissingResultsWarnOnEveryWayOfClosing)
{
    std::u16string warning;
    JoinStatTexts(warning, 2, 54, 55);
    // Cancel is in this list too: it discards finished results without a question, but with
    // results missing it brings up the warning like the others.
    for (Way way : {Way::Ok, Way::Cancel, Way::CloseBox}) {
        Header(100, 200, 300);
        m2->ResetSetupM2();
        m2->show();
        m2->FormActivate();
        prompts.Clear();
        // Right after a reset the empty reference-angle panel reads as 99 hundredths.
        prompts.Answer(MsgResult::No);
        CloseBy(m2.get(), way);
        // Stops the test here if there was no prompt, because the next line reads the first entry.
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(Utf16ToUtf8(prompts.shown[0].text), Utf16ToUtf8(warning));
        EXPECT_TRUE(m2->isVisible()) << "No keeps it open";
        // The first prompt was answered No and left the wizard open, so the same way of closing is
        // tried again with Yes.
        prompts.Answer(MsgResult::Yes);
        CloseBy(m2.get(), way);
        EXPECT_FALSE(m2->isVisible()) << "Yes closes";
        ExpectHeader(100, 200, 300, "nothing stored");
    }
}

TEST_F(SetupWizards, NothingChangedClosesAtOnceButNewResultsAreNeverDroppedSilently)
{
    // Method 1 activated on the header and closed untouched: no question, nothing written.
    Header(5000, 10000, 9000);
    m1->show();
    m1->FormActivate();
    CloseBy(m1.get(), Way::Ok);
    EXPECT_FALSE(m1->isVisible());
    EXPECT_TRUE(prompts.shown.empty());
    ExpectHeader(5000, 10000, 9000, "untouched");

    // Method 1: a new vertical distance with the shown reference angle goes in with Ok.
    m1->show();
    m1->FormActivate();
    // Calculate is not pressed: the new 60.00 joins the reference angle of 90.00 that activation
    // put in the panel, and the set is complete.
    m1->EB_VertDistance->SetValue(60);
    CloseBy(m1.get(), Way::Ok);
    ExpectHeader(6000, 10000, 9000, "method 1 new distance");

    // Method 2: results whose reference angle equals the stored one, inputs as at activation;
    // the new distance and reference length still reach the header with Ok.
    Header(100, 200, 12687);
    m2->show();
    CalculatedM2();
    m2->FormActivate();  // shown again: the inputs are now the activation's
    // Neither the inputs nor the angle differ from before, so a test of those alone would see no
    // change and lose the move from 100 to 400 and from 200 to 9700.
    CloseBy(m2.get(), Way::Ok);
    EXPECT_FALSE(m2->isVisible());
    ExpectHeader(400, 9700, 12687, "same angle, new geometry");
}

TEST_F(SetupWizards, SettingsDialogResetsTheWizardsWhenItFillsFromTheImage)
{
    // Puts something into two different wizards, so the checks below show that filling the
    // settings dialog clears more than the one chosen.
    Taught(1, "10.00");
    Taught(6, "20.00");
    m2->EB_Distance1->SetValue(7);
    Activate();
    EXPECT_TRUE(three->P_ObjAngle1->text().isEmpty());
    EXPECT_TRUE(m2->P_ObjAngle1->text().isEmpty());
    EXPECT_EQ(m2->EB_Distance1->GetValue(), 0.0);
    EXPECT_FALSE(m2->BN_Calculate->isEnabled());
}

TEST_F(SetupWizards, ConfigurateOpensTheChosenWizardAndShowsTheHeaderAfterwards)
{
    CurrentImage.Header.SetupFlag = 1;
    Activate();
    program->move(40, 30);
    program->EB_VertDistance->SetValue(50);
    program->EB_RefToolLength->SetValue(100);
    program->EB_RefAngle90->SetValue(0);
    program->RBG_SU_SelectMode->setItemIndex(0);
    bool seen = false;
    // Queued before the click because Configurate does not return until the wizard is closed; the
    // function then runs in the wizard's own event loop. It must end with Ok, or the click below
    // would not come back.
    QTimer::singleShot(0, m1.get(), [&] {
        seen = m1->isVisible();
        EXPECT_EQ(m1->pos(), program->pos());
        EXPECT_EQ(ActiveStatusBar, m1->StatusBar1);
        EXPECT_EQ(MainFlags.SetupWizardOpen, 1);
        // The wizard starts from the page's values.
        EXPECT_EQ(m1->EB_VertDistance->GetValue(), 50.0);
        // An angle of zero is shown as a number and not left blank.
        EXPECT_EQ(m1->P_RefAngle90->text(), "0.00");
        m1->EB_ToolLength1->SetValue(120);
        Taught(5, "90.00");
        m1->BN_Calculate->click();
        m1->BN_Close->click();
    });
    EXPECT_FALSE(program->BN_TestScan->isEnabled());
    program->BN_SU_Activate->click();
    // Without this check a wizard that did not open would go unnoticed here, because the
    // expectations inside the function would simply not run.
    EXPECT_TRUE(seen);
    ExpectHeader(5000, 10000, 11180, "method 1 through Configurate");
    // The dialog reads the angle back from the header: 90 + atan(20 / 50) = 111.80, stored as
    // 11180.
    EXPECT_EQ(program->EB_RefAngle90->GetValue(), 111.80);
    EXPECT_EQ(program->EB_VertDistance->GetValue(), 50.0);
    EXPECT_TRUE(program->BN_TestScan->isEnabled());
    // The active status bar and the open flag were switched over to the wizard, so both have to
    // return to the settings dialog's state once it closes.
    EXPECT_EQ(ActiveStatusBar, program->StatusBar1);
    EXPECT_EQ(MainFlags.SetupWizardOpen, 0);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_TRUE(program->BN_SU_Activate->isEnabled());
}

}  // namespace
