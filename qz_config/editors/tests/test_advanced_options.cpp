// The advanced options: enabling by family, snapshot, close question and restore.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "ProgramFixture.h"

namespace {

// Every test starts with the settings dialog activated, so the advanced dialog's controls already
// hold the default configuration. A typical test then opens the advanced dialog, edits controls,
// leaves by one of its ways out, and compares control values taken before and after; prompts
// records each question shown on the way.
class AdvancedOptions : public ProgramFixture {
protected:
    // The settings dialog has loaded the configuration into the controls.
    void SetUp() override
    {
        // The base set-up creates both dialogs and the default image, so it has to run before the
        // activation.
        ProgramFixture::SetUp();
        Activate();
    }

    // Opens the dialog as the settings dialog's button does, without a modal loop.
    void Open()
    {
        // The state that a later cancel brings back is taken while opening. A test that needs a
        // special starting value therefore sets it before calling Open.
        advanced->FormActivate();
        advanced->show();
        ASSERT_TRUE(advanced->isVisible());
    }
    // Reads the controls, not CurrentImage, so edits show up here before anything is stored.
    AdvancedValues Values() const
    {
        AdvancedValues v;
        GetAdvancedValues(advanced.get(), v);
        return v;
    }
    // Changes one number field and one radio group. At least one of them must differ from the
    // loaded defaults, or the close box would have nothing to ask about.
    void Edit()
    {
        advanced->EB_GS_Position1->SetValue(12.34);
        advanced->RBG_Rescan->setItemIndex(2);
    }
};

TEST_F(AdvancedOptions, CancelButtonRestoresWithoutAQuestion)
{
    Open();
    const AdvancedValues before = Values();
    Edit();
    advanced->BN_Cancel->click();
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(Values(), before);
    EXPECT_FALSE(advanced->ClosedByButtonMark());
}

TEST_F(AdvancedOptions, EscapeRestoresWithoutAQuestion)
{
    Open();
    const AdvancedValues before = Values();
    Edit();
    QTest::keyClick(advanced.get(), Qt::Key_Escape);
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(Values(), before);
}

TEST_F(AdvancedOptions, OkKeepsTheEditsAndWritesNoImage)
{
    // Copied before opening, so a write to the image during opening would be caught as well as one
    // by the OK button.
    const ConfigImage image = CurrentImage;
    Open();
    Edit();
    const AdvancedValues edited = Values();
    advanced->BN_Close->click();
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(Values(), edited);
    EXPECT_EQ(std::memcmp(&image, &CurrentImage, sizeof image), 0);
}

TEST_F(AdvancedOptions, CloseBoxAsksOnlyAfterChanges)
{
    Open();
    advanced->close();
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(prompts.shown.empty());

    // The Yes case has to stay last: it leaves the edits in the controls, so a further round's
    // Edit would set the same values again, count as no change and bring no question.
    struct Case {
        MsgResult answer;
        bool open, kept;
    } cases[] = {{MsgResult::Cancel, true, true}, {MsgResult::No, false, false}, {MsgResult::Yes, false, true}};
    for (const Case& c : cases) {
        prompts.Clear();
        Open();
        const AdvancedValues before = Values();
        Edit();
        const AdvancedValues edited = Values();
        // The answer must be queued before close(), which asks its question before it returns.
        prompts.Answer(c.answer);
        advanced->close();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, DiskText(250, false));
        EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(advanced->isVisible(), c.open);
        EXPECT_EQ(Values(), c.kept ? edited : before);
        EXPECT_FALSE(advanced->ClosedByButtonMark());
        // Only the Cancel round arrives here with the dialog still open. Its Cancel button also
        // drops the edits, so the next round starts from unedited values.
        if (advanced->isVisible()) advanced->BN_Cancel->click();
        EXPECT_FALSE(advanced->isVisible());
    }
}

TEST_F(AdvancedOptions, AStoredToleranceOffsetSurvivesOpeningAndOk)
{
    // -200.00 lies inside the setting's range of +-327.67, outside the field's design range.
    CurrentImage.Header.ToleranceOffset = -20000;
    // Loads the form a second time, because the set-up's activation ran before the offset was
    // changed.
    Activate();
    Open();
    advanced->BN_Close->click();
    // Storing writes only settings whose controls give back something other than they did right
    // after loading. Opening and OK must therefore leave the field's value alone, or -20000 would
    // be overwritten.
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(CurrentImage.Header.ToleranceOffset, -20000);
}

TEST_F(AdvancedOptions, AnEditThatKeepsTheStoredValueIsNoChange)
{
    // Set before opening, so 1.5 is the starting value and not itself an edit.
    advanced->EB_GS_Position1->SetValue(1.5);
    Open();
    advanced->EB_GS_Position1->SetValue(1.501);  // still 150 hundredths
    advanced->close();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_FALSE(advanced->isVisible());
}

TEST_F(AdvancedOptions, ClampingOnCloseCountsAsAChange)
{
    // The settings dialog's ranges: positions -10000..10000.
    advanced->EB_GS_Position2->SetValue(20000);
    // The opening records 20000 as it stands. Closing cuts the field to 10000, which differs from
    // the record, so the question appears although the user typed nothing.
    Open();
    prompts.Answer(MsgResult::Cancel);
    advanced->close();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(advanced->EB_GS_Position2->GetValue(), 10000.0);
    // The Cancel button puts the value of the opening back.
    advanced->BN_Cancel->click();
    EXPECT_EQ(advanced->EB_GS_Position2->GetValue(), 20000.0);
}

TEST_F(AdvancedOptions, RestoringFastScanningWarnsAndRebuildsTheList)
{
    // The record and the scanning mode must be in place before Activate, which fills the list,
    // marks the row's tolerance and shows the warning.
    CurrentImage.Functions[0] = UsedRecord(CurrentImage);
    CurrentImage.Functions[0].Tolerance = 80;
    CurrentImage.Header.ScanningMode = 2;
    prompts.Clear();
    Activate();
    ASSERT_EQ(prompts.shown.size(), 1u);
    prompts.Clear();
    ASSERT_EQ(advanced->RBG_ScanningMode->itemIndex(), 2);
    const QString marked = program->STG_FuncTab->item(0, 8)->text();
    EXPECT_TRUE(marked.endsWith(" !!"));

    Open();
    advanced->RBG_ScanningMode->setItemIndex(0);
    // Runs the click handler directly in place of a user's click; it rebuilds the list, and
    // leaving mode 2 removes the mark without a question.
    advanced->RBG_ScanningModeClick();
    EXPECT_FALSE(program->STG_FuncTab->item(0, 8)->text().endsWith(" !!"));
    EXPECT_TRUE(prompts.shown.empty());
    // Cancelling takes the mode from 0 back to 2, which has the same effects as choosing it: one
    // warning, and the mark returns to the list.
    advanced->BN_Cancel->click();
    EXPECT_EQ(advanced->RBG_ScanningMode->itemIndex(), 2);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].text.find(SectionText(34, u"ERR_HOST", 80)), std::u16string::npos);
    EXPECT_TRUE(program->STG_FuncTab->item(0, 8)->text().endsWith(" !!"));
}

TEST_F(AdvancedOptions, ChoosingFastByClickWarnsOnce)
{
    Open();
    // The third radio button stands for item index 2, which the check after the click confirms.
    auto* fast = advanced->RBG_ScanningMode->findChildren<QRadioButton*>().at(2);
    fast->click();
    EXPECT_EQ(ScanningModeItemIndex, 2);
    ASSERT_EQ(prompts.shown.size(), 1u);
    // Clicking the button that is already chosen leaves the mode at 2, so no second warning may
    // follow.
    fast->click();
    EXPECT_EQ(prompts.shown.size(), 1u);
    advanced->BN_Close->click();
}

TEST_F(AdvancedOptions, EnablingByFamily)
{
    // Either flag disables the "left" group, only the first disables "limit", and only the second
    // disables "tolerance". With flags 0 and 1, for example, the limit position stays enabled
    // while the tolerance offset does not.
    struct Case {
        int f10, f40;
        bool left, limit, tolerance;
    } cases[] = {{0, 0, true, true, true}, {1, 0, false, false, true}, {0, 1, false, true, false}};
    for (const Case& c : cases) {
        FamilyFlag10 = c.f10;
        FamilyFlag40 = c.f40;
        // Activation alone sets the enabled states, so the dialog need not be shown; running it
        // for each case also proves that controls disabled earlier are enabled again.
        advanced->FormActivate();
        for (QWidget* w :
             {static_cast<QWidget*>(advanced->EB_GS_CrashFreeArea),
              static_cast<QWidget*>(advanced->RBG_GS_CrashFreeArea),
              static_cast<QWidget*>(advanced->EB_GS_ToolChangeTime), static_cast<QWidget*>(advanced->EB_GS_Position1),
              static_cast<QWidget*>(advanced->L_Position2), static_cast<QWidget*>(advanced->RBG_GoBackMonitoring)})
            EXPECT_EQ(w->isEnabled(), c.left) << w->objectName().toStdString() << " " << c.f10 << c.f40;
        for (QWidget* w :
             {static_cast<QWidget*>(advanced->EB_GS_LimitPosition),
              static_cast<QWidget*>(advanced->RBG_PrepositionIntensity),
              static_cast<QWidget*>(advanced->RBG_HomePosVariant), static_cast<QWidget*>(advanced->RBG_KoDetection)})
            EXPECT_EQ(w->isEnabled(), c.limit) << w->objectName().toStdString() << " " << c.f10 << c.f40;
        EXPECT_EQ(advanced->EB_GS_ToleranceOffset->isEnabled(), c.tolerance);
        // These controls stay enabled in all three cases, whichever flag is set.
        for (QWidget* w :
             {static_cast<QWidget*>(advanced->RBG_Rescan), static_cast<QWidget*>(advanced->RBG_AddTeachCycles),
              static_cast<QWidget*>(advanced->RBG_ScanningMode), static_cast<QWidget*>(advanced->EB_GS_HomePosOffset),
              static_cast<QWidget*>(advanced->EB_GS_MinTeachPos)})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
}

}  // namespace
