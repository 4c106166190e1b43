// The function editor: records shown and read back per mode, the mode layout, the number list,
// the close protocol and the status bar.
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <optional>

#include "FunctionEditorFixture.h"
#include "testsupport/ButtonKeys.h"
#include "editors/UDlg_Program.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "link/MainLoopState.h"

namespace {

class FunctionEditor : public FunctionEditorFixture {};

struct LayoutCase {
    int32_t code;
    bool teach, returnRow;
    int entries;
    bool returnValue, objectAngle, teachTolerance, koLatch, area, area1Enabled, areaButton;
    int backDecimals;
    int32_t backMode, flags;  // read back
};

TEST_F(FunctionEditor, EachModeShowsItsLayoutAndReadsBackItsRecord)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // clang-format off
    const LayoutCase cases[] = {
        // code teach  row   n  value  object teach latch area  a1en   btn  dec back flags
        {0,   true,  true,  5, true,  true,  true,  false, false, false, false, 2, 4, 0x21},
        {1,   true,  true,  5, true,  true,  true,  false, false, false, false, 2, 4, 0x21},
        {2,   true,  false, 5, false, true,  true,  false, false, false, false, 2, 4, 0x21},
        {3,   false, false, 5, false, false, false, false, false, false, false, 2, 4, 0x21},
        {4,   false, true,  4, true,  false, true,  true,  true,  false, true,  1, 0, 0x21},
        {5,   true,  false, 5, false, true,  true,  false, false, false, false, 2, 4, 0x21},
        {6,   true,  false, 5, false, true,  true,  false, false, false, false, 2, 4, 0x21},
        {7,   true,  true,  4, true,  true,  true,  true,  true,  false, true,  1, 0, 0x21},
        // 128 leaves the KO latch box as the showing before (mode 7) ticked it.
        {128, true,  false, 5, true,  true,  true,  false, true,  true,  false, 0, 4, 0x21},
        {129, true,  false, 5, true,  true,  true,  false, false, false, false, 2, 4, 0x21},
    };
    // clang-format on
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.code);
        FunctionRecord stored = Record(c.code);
        Store(3, stored);
        OpenChange(3);
        EXPECT_EQ(E()->BN_Teach->isEnabled(), c.teach);
        EXPECT_EQ(!E()->CB_TS_BackMode->isHidden(), c.returnRow);
        EXPECT_EQ(!E()->L_BackMode->isHidden(), c.returnRow);
        EXPECT_EQ(E()->CB_TS_BackMode->count(), c.entries);
        EXPECT_EQ(!E()->EB_TS_BackAngle->isHidden(), c.returnValue);
        EXPECT_EQ(!E()->EB_TS_ObjectAngle->isHidden(), c.objectAngle);
        EXPECT_EQ(!E()->EB_TS_Tolerance->isHidden(), c.teachTolerance);
        EXPECT_EQ(!E()->CHB_TS_KO_Latch->isHidden(), c.koLatch);
        EXPECT_EQ(!E()->P_Area->isHidden(), c.area);
        EXPECT_EQ(E()->EB_TS_Area_1a->isEnabled(), c.area1Enabled);
        EXPECT_FALSE(E()->EB_TS_Area_2a->isEnabled());
        EXPECT_EQ(!E()->BN_Area->isHidden(), c.areaButton);
        EXPECT_EQ(E()->EB_TS_BackAngle->DecimalPlaces(), c.backDecimals);
        // A mode the list does not offer stays unselected and keeps its code.
        EXPECT_EQ(E()->CB_TS_Mode->currentIndex(), c.code < 8 ? c.code : -1);

        const FunctionRecord back = ReadBack();
        FunctionRecord expected = stored;
        expected.BackMode = c.backMode;
        expected.BackModeKO = c.backMode;
        expected.Flags = c.flags;
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0)
            << "mode " << back.Mode << " back " << back.BackMode << "/" << back.BackAngle << " flags " << back.Flags
            << " object " << back.ObjectAngle << " areas " << back.Area1a << "," << back.Area2b;
    }
}

TEST_F(FunctionEditor, ModeLabelsAndRanges)
{
    Store(3, Record(128));
    OpenChange(3);
    EXPECT_EQ(E()->L_BackAngle->text(), "PWM [0..1000]");
    EXPECT_EQ(E()->L_TS_ObjectAngle->text(), "MaxTestRange");
    EXPECT_EQ(E()->Label31->text(), "ErrorLevelMax");
    EXPECT_EQ(E()->EB_TS_ObjectAngle->RangeMinValue(), -65000);
    EXPECT_EQ(E()->EB_TS_Area_2a->RangeMaxValue(), 65000);
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 123);
    // Any other mode brings the language captions and standard ranges back.
    SetModeLabels(E(), 0);
    EXPECT_EQ(E()->L_BackAngle->text(), Disk(73));
    EXPECT_EQ(E()->L_TS_Area_1a->text(), Disk(222));
    EXPECT_EQ(E()->EB_TS_ObjectAngle->RangeMaxValue(), 10000);
    EXPECT_EQ(E()->EB_TS_Area_2a->RangeMinValue(), -327.67);
    SetModeLabels(E(), 7);
    EXPECT_EQ(E()->L_BackAngle->text(), Disk(277));
    EXPECT_EQ(E()->EB_TS_BackAngle->RangeMaxValue(), 6500);
    SetModeLabels(E(), 129);
    EXPECT_EQ(E()->L_BackAngle->text(), "DelayTime [s]");
    EXPECT_EQ(E()->EB_TS_BackAngle->DecimalPlaces(), 2);
}

TEST_F(FunctionEditor, ModeChangesMoveTheReturnValueBetweenGroups)
{
    FunctionRecord r = Record(0);
    r.BackAngle = 4500;
    Store(3, r);
    OpenChange(3);
    auto pick = [&](int index) {
        E()->CB_TS_Mode->setCurrentIndex(index);
        E()->CB_TS_ModeChange();
    };
    pick(4);  // into the timed group: the range minimum, the fifth return mode goes
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 0.0);
    EXPECT_EQ(E()->EB_TS_BackAngle->DecimalPlaces(), 1);
    EXPECT_EQ(E()->CB_TS_BackMode->count(), 4);
    EXPECT_EQ(E()->CB_TS_BackMode->currentIndex(), 0);
    E()->EB_TS_BackAngle->SetValue(12.5);
    pick(7);  // within the group: kept
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 12.5);
    pick(7);  // the entry already laid out: nothing
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 12.5);
    pick(0);  // out of the group: 1.00, the fifth entry is back, the selection stays
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 1.0);
    EXPECT_EQ(E()->EB_TS_BackAngle->DecimalPlaces(), 2);
    EXPECT_EQ(E()->CB_TS_BackMode->count(), 5);
    EXPECT_EQ(E()->CB_TS_BackMode->currentIndex(), 0);

    // Another showing of a mode-0 function with return mode 4 selects it among five.
    Store(5, Record(0));
    OpenChange(5);
    EXPECT_EQ(E()->CB_TS_BackMode->currentIndex(), 4);
    EXPECT_FALSE(E()->EB_TS_BackAngle->isHidden());
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 1.23);
}

TEST_F(FunctionEditor, ReadingBackNormalisesWhatTheEditorDoesNotKeep)
{
    for (int n : {0, 1, 9}) Store(n, Record(1));
    FunctionRecord r = Record(7);
    r.Flags = 0x23;  // a cluster bit is dropped
    r.BackMode = 2;
    r.BackModeKO = 0;  // comes back as the return mode
    r.NextFunction = 9;
    r.NextFunctionKO = 600;  // no used function: "no"
    r.Intensity = 12;        // no entry: kept from the shown record
    Store(5, r);
    OpenChange(5);
    EXPECT_EQ(Items(E()->CB_TS_NextFunction), QStringList({"no", "0", "1", "5", "9"}));
    EXPECT_EQ(E()->CB_TS_NextFunction->currentText(), "9");
    EXPECT_EQ(E()->CB_TS_NextFunctionKO->currentIndex(), 0);
    EXPECT_FALSE(E()->CHB_TS_BackModeKO->isChecked());
    const FunctionRecord back = ReadBack();
    EXPECT_EQ(back.Flags, 0x21);
    EXPECT_EQ(back.BackModeKO, 2);
    EXPECT_EQ(back.NextFunction, 9);
    EXPECT_EQ(back.NextFunctionKO, -1);
    EXPECT_EQ(back.Intensity, 12);
    E()->CHB_TS_BackModeKO->setChecked(true);
    EXPECT_EQ(ReadBack().BackModeKO, 1);

    // Picking a number sets both follow-on choices back to "no".
    E()->CB_TS_ToolNr->setCurrentIndex(E()->CB_TS_ToolNr->findText("7"));
    E()->CB_TS_ToolNrChange();
    EXPECT_TRUE(E()->EB_InitToolNr->isHidden());
    EXPECT_EQ(E()->CB_TS_NextFunction->currentIndex(), 0);
    EXPECT_EQ(Items(E()->CB_TS_NextFunctionKO), QStringList({"no", "0", "1", "5", "7", "9"}));
}

TEST_F(FunctionEditor, NamesStayWithinTheirField)
{
    FunctionRecord r = Record(1);
    std::memcpy(r.ToolName, "ABCDEFGHIJKLMNOP", 16);  // 16 bytes, no zero
    Store(3, r);
    OpenChange(3);
    EXPECT_EQ(E()->EB_TS_ToolName->text(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(std::memcmp(ReadBack().ToolName, "ABCDEFGHIJKLMNOP", 16), 0) << "not edited: unchanged";

    // Edited: the text and a zero within the field; behind the zero the target's bytes stay.
    E()->EB_TS_ToolName->setText(QString::fromUtf8("Bohr\u00E9"));
    E()->EB_TS_ToolName->setModified(true);
    FunctionRecord target = EditBuffer[0];
    ASSERT_TRUE(ReadFunctionRecord(E(), target));
    EXPECT_EQ(std::memcmp(target.ToolName, "Bohr\xE9\0GHIJKLMNOP", 16), 0);
    E()->EB_TS_ToolName->setText(QStringLiteral("ABCDEFGHIJKLMNOPQ"));
    E()->EB_TS_ToolName->setModified(true);
    ASSERT_TRUE(ReadFunctionRecord(E(), target));
    EXPECT_EQ(std::memcmp(target.ToolName, "ABCDEFGHIJKLMNO\0", 16), 0);

    // Typing stops at 12 characters.
    E()->EB_TS_ToolName->clear();
    E()->NameBefore.clear();
    E()->show();
    E()->EB_TS_ToolName->setFocus();
    QTest::keyClicks(E()->EB_TS_ToolName, QStringLiteral("0123456789ABCDEF"));
    EXPECT_EQ(E()->EB_TS_ToolName->text(), "0123456789AB");
    E()->hide();
}

TEST_F(FunctionEditor, UnlistedModesKeepTheirScalingUntilAModeIsPicked)
{
    FamilyFlag40 = 1;
    FunctionRecord r = Record(2);  // not offered in the 64-function variant
    Store(3, r);
    OpenChange(3);
    EXPECT_EQ(E()->CB_TS_Mode->count(), 3);
    EXPECT_EQ(E()->CB_TS_Mode->currentIndex(), -1);
    EXPECT_TRUE(E()->CB_TS_BackMode->isHidden());
    EXPECT_TRUE(E()->EB_TS_BackAngle->isHidden());
    EXPECT_TRUE(E()->P_OutputSettings->isHidden());
    EXPECT_TRUE(E()->P_Area->isHidden());
    EXPECT_EQ(ReadBack().Mode, 2);
    // The user's pick counts from then on.
    E()->CB_TS_Mode->setCurrentIndex(2);
    emit E()->CB_TS_Mode->activated(2);
    EXPECT_EQ(ReadBack().Mode, 6);
    // Only numbers 0 to 63 are offered.
    EXPECT_EQ(E()->CB_TS_ToolNr->itemText(E()->CB_TS_ToolNr->count() - 1), "63");
}

TEST_F(FunctionEditor, CloseProtocol)
{
    for (const CloseCase& c : kCloseCases) {
        SCOPED_TRACE(c.name);
        Store(3, Record(1));
        OpenChange(3);
        if (c.changed) E()->EB_TS_Tolerance->SetValue(400);  // also pulled into the range
        prompts->Clear();
        if (c.answer) prompts->Answer(*c.answer);
        CurrentImage.Functions[3].Tolerance = 300;
        E()->ClosedByButton = c.byButton;
        EXPECT_EQ(E()->FormCloseQuery(c.result), c.closes);
        EXPECT_EQ(prompts->shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompts->shown[0].text, DiskText(329, false));
        }
        EXPECT_EQ(EditorStoredFlag, c.stored ? 1 : 0);
        EXPECT_EQ(CurrentImage.Functions[3].Tolerance, c.stored && c.changed ? 32767 : 300);
        EXPECT_FALSE(E()->ClosedByButton);
    }
    // A new function always counts as changed: the close box asks.
    OpenNew();
    prompts->Clear();
    prompts->Answer(MsgResult::No);
    EXPECT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    EXPECT_EQ(prompts->shown.size(), 1u);
}

TEST_F(FunctionEditor, StoringUnderAnotherNumberLeavesTheOldFunction)
{
    Store(5, Record(1));
    OpenChange(5);
    E()->CB_TS_ToolNr->setCurrentIndex(E()->CB_TS_ToolNr->findText("9"));
    E()->CB_TS_ToolNrChange();
    E()->EB_TS_Tolerance->SetValue(1.5);
    E()->ClosedByButton = true;
    ASSERT_TRUE(E()->FormCloseQuery(QDialog::Accepted));
    EXPECT_EQ(EditFunctionNumber, 9);
    EXPECT_EQ(CurrentImage.Functions[9].Tolerance, 150);
    EXPECT_EQ(CurrentImage.Functions[5].Tolerance, 300);
    EXPECT_EQ(FunctionRowIndex[9], 1);
    // Only free numbers and the edited function's own are offered.
    OpenChange(9);
    EXPECT_EQ(E()->CB_TS_ToolNr->findText("5"), -1);
    EXPECT_NE(E()->CB_TS_ToolNr->findText("9"), -1);
}

TEST_F(FunctionEditor, NoFreeNumberStoresNothingAndSaysWhy)
{
    FamilyFlag40 = 1;
    for (int n = 0; n < 64; ++n) CurrentImage.Functions[n] = Record(1);
    RebuildFunctionRows();
    OpenNew();
    EXPECT_EQ(E()->CB_TS_ToolNr->count(), 0);
    EXPECT_EQ(EditorStartNumber, -1);
    E()->ClosedByButton = true;
    EXPECT_FALSE(E()->FormCloseQuery(QDialog::Accepted));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, SectionText(141, u"ERR_HOST", 80));
    EXPECT_EQ(EditorStoredFlag, 0);
    EXPECT_EQ(CurrentImage.Functions[64].Used, 0);
}

TEST_F(FunctionEditor, CountsThatAreNoNumbersStopTheClose)
{
    Store(3, Record(1));
    OpenChange(3);
    E()->EB_TS_AlarmCounter->setText(QStringLiteral("12x"));
    E()->ClosedByButton = true;
    EXPECT_FALSE(E()->FormCloseQuery(QDialog::Accepted));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(QString::fromStdU16String(prompts->shown[0].text).indexOf(E()->Label25->text()), -1);
    EXPECT_EQ(EditorStoredFlag, 0);
    // The Cancel button still closes without storing.
    E()->ClosedByButton = true;
    EXPECT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    // An emptied field is no number either: it is not taken as 0.
    OpenChange(3);
    E()->EB_TS_AlarmCounter->setText(QString());
    FunctionRecord r = EditBuffer[0];
    EXPECT_FALSE(ReadFunctionRecord(E(), r));
}

// Every numeric field the user can type in, emptied, holding a lone "-" or "." or a value outside
// its range, with Enter pressed in it: a message names the field, nothing is stored, and the
// editor stays open with the cursor in the field and the text as typed. A text that is no number
// starts nothing either.
TEST_F(FunctionEditor, EnterInAFieldWithoutANumberOrOutOfRangeStoresNothing)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    for (int32_t mode : {1, 4, 128}) {
        Store(3, Record(mode));
        OpenChange(3);
        auto caption = [](const QLabel* l) { return l->text().remove(QLatin1Char('&')); };
        std::vector<FieldCase> fields;
        if (mode == 1) {
            fields = {
                {"return angle", E()->EB_TS_BackAngle, caption(E()->L_BackAngle), false, "-327.67", "327.67", "400"},
                {"object angle", E()->EB_TS_ObjectAngle, caption(E()->L_TS_ObjectAngle), false, "-10000.00", "10000.00",
                 "-20000"},
                {"teach angle", E()->EB_TS_Angle, caption(E()->L_TS_Angle), false, "-327.67", "327.67", "400"},
                {"tolerance", E()->EB_TS_Tolerance, caption(E()->L_TS_Tolerance), false, "0.00", "327.67", "400"},
                {"alarm level", E()->EB_TS_AlarmCounter, caption(E()->Label25), true, "0", "200000", "300000"},
            };
        } else if (mode == 4) {
            fields = {{"return time", E()->EB_TS_BackAngle, caption(E()->L_BackAngle), false, "0.0", "6500.0", "7000"}};
        } else {
            fields = {
                {"PWM", E()->EB_TS_BackAngle, caption(E()->L_BackAngle), false, "0", "65000", "70000"},
                {"test range", E()->EB_TS_ObjectAngle, caption(E()->L_TS_ObjectAngle), false, "-65000", "65000",
                 "-70000"},
                {"measure start", E()->EB_TS_Area_1a, caption(E()->L_TS_Area_1a), false, "0", "65000", "70000"},
                {"measure stop", E()->EB_TS_Area_1b, caption(E()->L_TS_Area_1b), false, "0", "65000", "70000"},
            };
        }
        for (const FieldCase& f : fields) {
            std::vector<const char*> inputs(std::begin(kNoNumberTexts), std::end(kNoNumberTexts));
            inputs.push_back(f.outside);
            for (const char* input : inputs) {
                const bool outside = input == f.outside;
                SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " + f.name + ": \"" + input + "\"");
                EditFunctionNumber = 3;
                EditorStoredFlag = 0;
                const FunctionRecord before = CurrentImage.Functions[3];
                prompts->Clear();
                MessageQueue = TMessageQueue{};
                EnterRefusedInField(E(), f.field, input, !outside);
                EXPECT_EQ(EditorStoredFlag, 0);
                EXPECT_EQ(std::memcmp(&CurrentImage.Functions[3], &before, sizeof before), 0);
                EXPECT_EQ(MessageQueue.Count, 0);
                ExpectRefusedFieldMessages(f, outside);
            }
        }
    }
    // Put right, the value is stored and the editor closes.
    Store(3, Record(1));
    EditFunctionNumber = 3;
    prompts->Clear();
    QTimer::singleShot(0, [&] {
        TypeInto(E()->EB_TS_AlarmCounter, QString());
        QTest::keyClick(E()->EB_TS_AlarmCounter, Qt::Key_Return);
        TypeInto(E()->EB_TS_AlarmCounter, QStringLiteral("5"));
        QTest::keyClick(E()->EB_TS_AlarmCounter, Qt::Key_Return);
    });
    EXPECT_EQ(E()->ShowModal(), QDialog::Accepted);
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(EditorStoredFlag, 1);
    EXPECT_EQ(CurrentImage.Functions[3].AlarmCounter, 5);
}

// Start and Teach move the scanner: no key with a modifier and no key held down when the focus
// came presses them.
TEST_F(FunctionEditor, StartAndTeachTakeOnlyAPlainPress)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    Store(3, Record(1));
    OpenChange(3);
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(E());
        ExpectOnlyPlainPresses(
            {E()->BN_Start, E()->BN_Teach}, [] { return MessageQueue.Count; }, [] { MessageQueue = TMessageQueue{}; });
        E()->BN_Cancel->click();
    });
    E()->ShowModal();
    TeachResultTarget = -1;
}

TEST_F(FunctionEditor, MaximisedItShowsTheStatusInItsOwnBar)
{
    MaximiseAndExpectOwnBar(E());
    RestoreAndExpectProgramBar(E());
}

TEST_F(FunctionEditor, NewOfTheSettingsDialogOpensTheEditorAndStores)
{
    Dlg_Program->FormActivate();
    Dlg_Program->KeepUnbuiltCommandsDisabled();
    ASSERT_TRUE(Dlg_Program->BN_New->isEnabled());
    QString caption;
    QTimer::singleShot(0, [&] {
        caption = E()->windowTitle();
        E()->EB_TS_Tolerance->SetValue(2.5);
        E()->BN_Close->click();
    });
    Dlg_Program->BN_New->click();
    EXPECT_EQ(caption, ToQString(DiskText(151, true)));
    EXPECT_EQ(EditorStoredFlag, 1);
    EXPECT_EQ(EditFunctionNumber, 0);
    EXPECT_EQ(CurrentImage.Functions[0].Used, 1);
    EXPECT_EQ(CurrentImage.Functions[0].Tolerance, 250);
    EXPECT_EQ(ActiveStatusBar, Dlg_Program->StatusBar1);
    EXPECT_EQ(FunctionRows.size(), 1u);
    EXPECT_EQ(Dlg_Program->STG_FuncTab->currentRow(), 0);
}

// The editor opens with the cursor in its first field that takes typed text, the name, for a new
// function as for a changed one: what the user types is the name (the number list beside it
// takes no text, and its focus mark lies under the number shown over it), and Enter stores it.
TEST_F(FunctionEditor, OpensWithTheCursorInTheName)
{
    Store(3, Record(1));
    Dlg_Program->FormActivate();
    Dlg_Program->KeepUnbuiltCommandsDisabled();
    QWidget* first = nullptr;
    QTimer::singleShot(0, [&] {
        first = E()->focusWidget();
        QTest::keyClicks(first, QStringLiteral("Bore"));
        QTest::keyClick(first, Qt::Key_Return);
    });
    Dlg_Program->BN_New->click();
    EXPECT_EQ(first, E()->EB_TS_ToolName);
    EXPECT_EQ(EditorStoredFlag, 1);
    EXPECT_STREQ(CurrentImage.Functions[0].ToolName, "Bore");

    // Change of a function: the name again, its text selected so that typing replaces it.
    Dlg_Program->STG_FuncTab->setCurrentCell(1, 0);
    QTimer::singleShot(0, [&] {
        first = E()->focusWidget();
        QTest::keyClicks(first, QStringLiteral("Tap"));
        QTest::keyClick(first, Qt::Key_Return);
    });
    Dlg_Program->BN_Change->click();
    EXPECT_EQ(first, E()->EB_TS_ToolName);
    EXPECT_EQ(EditFunctionNumber, 3);
    EXPECT_STREQ(CurrentImage.Functions[3].ToolName, "Tap");
}

TEST_F(FunctionEditor, EscapeClosesNothing)
{
    Store(3, Record(1));
    OpenChange(3);
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(E(), Qt::Key_Escape);
        stillOpen = E()->isVisible();
        E()->BN_Cancel->click();
    });
    E()->exec();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(prompts->shown.empty());
}

}  // namespace
