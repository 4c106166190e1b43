// The settings dialog: its form, the header between image and form, its activation by family
// and data source, and the setup page with the test scan.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <cstring>

#include "DeviceModel.h"
#include "TextEdit.h"
#include "ProgramFixture.h"
#include "editors/HeaderSettings.h"
#include "editors/SetupTeach.h"
#include "main/StatusDisplay.h"
#include "main/TStatusBar.h"
#include "setup/SetupTeachService.h"
#include "testsupport/PageKeys.h"
#include "texts/ui/TPanel.h"

namespace {

using SettingsDialog = ProgramFixture;

// Offsets go straight to SetHeaderSetting and GetHeaderSetting, so a table row reaches a setting
// without naming its field. The settings walked here lie 4 apart, from offset 4 to offset 268.
struct HeaderValue {
    size_t offset;
    // The raw stored number, not what the form shows: 4500 at an angle or length setting stands
    // for 45.00, while choices, codes and flag words are stored as they are.
    int32_t value;
};

// One value per header setting that the dialog shows, each inside its control's range.
const HeaderValue kHeaderValues[] = {
    {4, 1},         {8, 1},
    {12, 1},        {16, 7},
    {20, 1},        {24, 0},
    {28, 1},        {32, 1},
    {36, 2},        {40, 1},
    {44, 1},        {48, 99},
    {52, 1},        {56, 4},
    {60, 3},        {64, -12345},
    {72, 4500},     {76, 150},
    {80, 6},        {84, 3},
    {88, 14},       {92, 0},
    {96, 7},        {100, -1000},
    {104, 1000},    {108, -32767},
    {112, 32767},   {120, 500000},
    {124, -9000},   {128, 12345},
    {136, -999999}, {140, 1},
    {144, 2500},    {148, -2500},
    {152, 1000},    {156, 1 | 2 | 0x0C | (5 << 4) | (1 << 8) | (1 << 12)},
    {160, 1000000}, {164, 30000},
    {168, 5},       {172, 8},
    {176, 1},       {180, 9},
    {184, 1},       {188, 1},
    {192, 1},       {196, 2 | 8 | 128 | 2048 | 1},
    {200, 63},      {204, 2},
    {208, 1},       {212, 3},
    {216, 1},       {220, 32767},
    {224, 100},     {228, 5000},
    {232, 32767},   {236, -32767},
    {240, -32767},  {244, 4},
    {268, 1},
};

// Settings the dialog neither shows nor writes.
const size_t kUntouched[] = {68, 116, 132, 248, 252, 256, 260, 264};

// Loads a known value for each setting of kHeaderValues, then has the form write into an image
// filled with a pattern. A setting that CopyFormToImage forgets shows up as the pattern, and one
// that it should leave alone must still hold it.
TEST_F(SettingsDialog, EveryHeaderSettingSurvivesTheRoundTrip)
{
    // The values must be in CurrentImage before Activate, which loads the form from it.
    for (const HeaderValue& v : kHeaderValues) SetHeaderSetting(CurrentImage.Header, v.offset, v.value);
    Activate();

    ConfigImage out = CurrentImage;
    // The 59 offsets of kHeaderValues and the 8 of kUntouched together cover the 67 steps from 4
    // to 268 once each. A setting added to the header therefore needs a row in one of the two
    // tables and, if it lies beyond 268, a new upper bound here. The pattern goes into the copy,
    // so CurrentImage keeps the loaded values.
    for (size_t o = 4; o <= 268; o += 4) SetHeaderSetting(out.Header, o, 0x5A5A5A5A);
    CopyFormToImage(program.get(), &out);
    for (const HeaderValue& v : kHeaderValues)
        EXPECT_EQ(GetHeaderSetting(out.Header, v.offset), v.value) << "header +" << v.offset;
    for (size_t o : kUntouched) EXPECT_EQ(GetHeaderSetting(out.Header, o), 0x5A5A5A5A) << "header +" << o;
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);
}

// Goes through the table that HeaderSettings returns instead of kHeaderValues, so a new entry
// there is tested without a change here. It makes one setting differ at a time, which shows that
// no entry depends on another to be noticed.
TEST_F(SettingsDialog, EachSettingOfTheTableCountsAsAChange)
{
    for (const HeaderValue& v : kHeaderValues) SetHeaderSetting(CurrentImage.Header, v.offset, v.value);
    Activate();
    // The loop means something only if form and saved image agree at the start; otherwise every
    // check for a difference would pass by itself.
    ASSERT_EQ(IsHeaderChanged(program.get()), 0);
    int count = 0;
    // The number of entries comes back through the pointer, and the check that it is above zero
    // keeps an empty table from passing with no iteration.
    const THeaderSetting* settings = HeaderSettings(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        // The saved image differs from the form in this one setting only.
        int32_t& saved = SavedImage.Header.*settings[i].Field;
        const int32_t kept = saved;
        // Flipping the lowest bit gives a different value for any number and cannot overflow, as
        // adding 1 could at the top of the range: 7 becomes 6, 0 becomes 1, -1000 becomes -999.
        saved ^= 1;
        EXPECT_NE(IsHeaderChanged(program.get()), 0) << settings[i].Name;
        // Put back before the next entry, so that differences do not pile up; the check that
        // follows proves the change was the only one.
        saved = kept;
        EXPECT_EQ(IsHeaderChanged(program.get()), 0) << settings[i].Name;
    }
}

// The form works in units with two decimals and the header in whole hundredths, so storing
// multiplies by 100 and has to round. Cutting off the fraction would give 12, -12 and 199 here.
TEST_F(SettingsDialog, HundredthsAreRoundedToTheNearest)
{
    Activate();
    // 0.125 is exact in binary, so 12.5 hundredths is a true tie. It goes to 13, and its negative
    // to -13: ties move away from zero on both sides.
    program->EB_DS_DefaultAngle->SetValue(0.125);
    program->EB_DS_BackAngle->SetValue(-0.125);
    advanced->EB_GS_Position1->SetValue(1.999);
    ConfigImage out = CurrentImage;
    CopyFormToImage(program.get(), &out);
    EXPECT_EQ(out.Header.DefaultAngle, 13);
    EXPECT_EQ(out.Header.DefaultBackAngle, -13);
    EXPECT_EQ(out.Header.Position1, 200);
}

// A stored value can carry more than its control can show. The control then shows the nearest
// thing it has, and CopyFormToImage must return the loaded number, not the shown one, until the
// selection is changed.
TEST_F(SettingsDialog, ValuesTheControlsCannotGiveBackStayUntilTheUserChoosesAnother)
{
    // Both controls show only bit 0: 3 gives index 1, and 6 gives index 0. Storing the indexes
    // would turn 3 into 1 and 6 into 0.
    CurrentImage.Header.PowerOnMove = 3;
    CurrentImage.Header.DefaultAreaRel = 6;
    Activate();
    EXPECT_EQ(program->RBG_GS_PowerOnMove->itemIndex(), 1);
    EXPECT_EQ(program->CB_DS_AreaRel->currentIndex(), 0);
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(CurrentImage.Header.PowerOnMove, 3);
    EXPECT_EQ(CurrentImage.Header.DefaultAreaRel, 6);
    // The user's choice is stored as the control gives it.
    program->RBG_GS_PowerOnMove->setItemIndex(0);
    // Both new choices differ from the indexes shown after loading, 1 and 0. A choice equal to the
    // loaded one would not count as a change.
    program->CB_DS_AreaRel->setCurrentIndex(1);
    EXPECT_NE(IsHeaderChanged(program.get()), 0);
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(CurrentImage.Header.PowerOnMove, 0);
    EXPECT_EQ(CurrentImage.Header.DefaultAreaRel, 1);
}

// The stored code and the position in the radio group follow different orders, so the mapping is
// checked in both directions, from code to index on loading and from index to code on storing.
TEST_F(SettingsDialog, PrepositionIntensityCodes)
{
    // Codes and indexes belong together by position: code 0 is the third choice, 1 the first, 2
    // the second and 9 the fourth.
    const int32_t codes[] = {0, 1, 2, 9};
    const int indexes[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; ++i) {
        CurrentImage.Header.PrepositionIntensity = codes[i];
        CopyImageToForm(program.get());
        EXPECT_EQ(advanced->RBG_PrepositionIntensity->itemIndex(), indexes[i]);
        ConfigImage out = CurrentImage;
        // -7 is none of the four codes, so a correct result can only have been written by
        // CopyFormToImage and not left over from the copy.
        out.Header.PrepositionIntensity = -7;
        CopyFormToImage(program.get(), &out);
        EXPECT_EQ(out.Header.PrepositionIntensity, codes[i]);
    }
}

// The list holds the fixed types first, where index and code are the same, and then the user sets,
// whose codes start at 128. Index kTypes + 1 therefore belongs to code 129. Loading, label and
// storing are checked for codes on both sides of that step and for codes without an entry.
TEST_F(SettingsDialog, ScannerCodesListIndexesAndLabels)
{
    struct Case {
        int32_t code;
        int index;
        QString label;
        // What CopyFormToImage gives while the selection is left alone; it equals the loaded code
        // in each case, even where nothing is selected and the index is -1.
        int32_t stored;
    } cases[] = {
        {0, 0, "TYPE_0*", 0},
        {7, 7, "TYPE_7", 7},
        // The code equal to the count selects the entry at that index, the first user set; left
        // alone, it stays the code it was.
        {kTypes, kTypes, "USER_0_NotDef", kTypes},
        {129, kTypes + 1, "USER_1_NotDef", 129},
        // A code the list lacks selects nothing and stays as it is.
        {-5, -1, Disk(144), -5},
        {50, -1, "", 50},
        {0x7FFFFFFF, -1, "", 0x7FFFFFFF},
    };
    // The same form is loaded again for each code, so a case also shows that index and label of
    // the case before it are replaced, down to an empty label for code 50.
    for (const Case& c : cases) {
        CurrentImage.Header.Scanner = c.code;
        CopyImageToForm(program.get());
        EXPECT_EQ(program->CB_GS_Scanner->currentIndex(), c.index) << c.code;
        EXPECT_EQ(program->L_TS_Scanner->text(), c.label) << c.code;
        ConfigImage out = CurrentImage;
        CopyFormToImage(program.get(), &out);
        EXPECT_EQ(out.Header.Scanner, c.stored) << c.code;
    }
    // The entries chosen by the user are stored as their codes.
    CurrentImage.Header.Scanner = 7;
    // Starting from code 7 makes each index below a real change of selection. If the loaded code
    // were kTypes, choosing index kTypes would leave the selection as it was and the loaded code
    // would be kept.
    CopyImageToForm(program.get());
    // For indexes from kTypes on, the stored code is 128 + index - kTypes: kTypes gives 128 and
    // kTypes + 1 gives 129. Index 3 is a fixed type and is stored as 3. The first user set thus
    // gets 128 when chosen, although loading also accepts the code kTypes for it.
    for (int index : {int(kTypes), kTypes + 1, 3}) {
        program->CB_GS_Scanner->setCurrentIndex(index);
        ConfigImage out = CurrentImage;
        CopyFormToImage(program.get(), &out);
        EXPECT_EQ(out.Header.Scanner, index >= kTypes ? 128 + index - kTypes : index) << index;
    }
}

TEST_F(SettingsDialog, AutoDetectTextIsReadAsWindows1252)
{
    // The name comes from the device in its code page: 0x80 is the euro sign, 0x8C an OE.
    AutoDetectText = "SET\x80\x8C*";
    // Code 0 is the one whose label comes from AutoDetectText. Read as Latin-1, the two bytes
    // would turn into control characters, and as UTF-8 they would be invalid, so only the right
    // code page gives the expected label.
    CurrentImage.Header.Scanner = 0;
    CopyImageToForm(program.get());
    EXPECT_EQ(program->L_TS_Scanner->text(), QString::fromUtf8("SET\u20AC\u0152*"));
}

// Text 432 is shown if the setup flag is set or the scanner code is 3, the linear head; otherwise
// 431. Either condition is enough, as the second and third cases show.
TEST_F(SettingsDialog, ScanUnitFollowsTheSetupFlagAndALinearHead)
{
    // The codes -5 and 49 stand for scanners the list lacks. They must load without harm and must
    // not be taken for a linear head, so they expect 431.
    struct Case {
        int32_t scanner, setupFlag;
        int16_t text;
    } cases[] = {{1, 0, 431}, {3, 0, 432}, {1, 1, 432}, {-5, 0, 431}, {49, 0, 431}};
    for (const Case& c : cases) {
        CurrentImage.Header.Scanner = c.scanner;
        CurrentImage.Header.SetupFlag = c.setupFlag;
        CopyImageToForm(program.get());
        EXPECT_EQ(program->L_ScanUnit->text(), Disk(c.text)) << c.scanner << " " << c.setupFlag;
    }
}

// Loading must not clamp, since that would change the device's setting without the user having
// done anything. The range is applied field by field, and only after an edit, so one field is
// edited here and the other is watched.
TEST_F(SettingsDialog, AnOutOfRangeValueIsClampedOnlyOnceTheUserEditsIt)
{
    CurrentImage.Header.ProfibusAddr = 200;      // the address edit takes -100..127
    CurrentImage.Header.VertDistance = 2000000;  // 20000 mm, beyond 10000
    Activate();
    // Shown as the device holds them, and stored so while the user leaves them alone.
    EXPECT_EQ(program->EB_GS_ProfibusAddr->GetValue(), 200.0);
    // No edit has taken place yet, so both values must come back exactly as loaded, beyond the
    // limits of their fields.
    ConfigImage out = CurrentImage;
    CopyFormToImage(program.get(), &out);
    EXPECT_EQ(out.Header.ProfibusAddr, 200);
    EXPECT_EQ(out.Header.VertDistance, 2000000);
    EXPECT_EQ(program->EB_VertDistance->GetValue(), 20000.0);
    // Typed into, the field's range holds again.
    program->EB_GS_ProfibusAddr->selectAll();
    QTest::keyClicks(program->EB_GS_ProfibusAddr, QStringLiteral("300"));
    // Storing is what brings 300 down to 127 here, and the field shows the clamped number
    // afterwards, so form and image agree. The distance, which was not typed into, keeps its
    // 2000000.
    CopyFormToImage(program.get(), &out);
    EXPECT_EQ(out.Header.ProfibusAddr, 127);
    EXPECT_EQ(program->EB_GS_ProfibusAddr->GetValue(), 127.0);
    EXPECT_EQ(out.Header.VertDistance, 2000000);
}

// A device's values outside what the dialog's controls give: shown as well as they can be,
// and neither counted as a change nor rewritten while the user leaves them alone, even when
// the focus passes through their fields.
TEST_F(SettingsDialog, UntouchedValuesOutsideTheControlsStayAsTheDeviceHoldsThem)
{
    // Each row holds a number that its control cannot produce. The fields show such a number as it
    // is, while lists and radio groups show a substitute or nothing, so both kinds of control have
    // to remember what was loaded.
    const HeaderValue device[] = {
        {76, 0},                                   // default tolerance 0.00 (the field takes 0.01..327.67)
        {164, 0},                                  // outputs time (1..30000)
        {168, 0},                                  // input 1 function: no code of the list
        {172, 0},                                  // input 3 function
        {216, 0},                                  // DIP tolerances (0.01..327.67)
        {220, 0},    {224, 0}, {228, 0}, {12, 3},  // power-on move: bit 0 shown
        {52, 6},                                   // area reference: bit 0 shown
        {36, -1},                                  // output state: a negative value shows the first choice
        {48, 200},                                 // Profibus address (-100..127)
        {80, 9},                                   // default intensity: no such entry
        {232, -500},                               // minimum teach position (0..327.67)
        {152, 5000},                               // tool change time (0..1000)
    };
    // The other settings keep the fixture's values, so a difference found later points to one of
    // the rows above.
    for (const HeaderValue& v : device) SetHeaderSetting(CurrentImage.Header, v.offset, v.value);
    SavedImage = CurrentImage;
    Activate();
    EXPECT_EQ(program->EB_DS_DefaultTolerance->GetValue(), 0.0);
    EXPECT_EQ(program->EB_GS_OutputsTime->GetValue(), 0.0);
    EXPECT_EQ(program->EB_CS_DIP_Tolerance_1->GetValue(), 0.0);
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);

    // The focus passes through every numeric field of every page and of the advanced options.
    program->ApplyServiceLevel(2);
    program->show();
    // A failed ASSERT inside the lambda leaves only the lambda and not the test; the loop over the
    // pages would go on.
    auto passThrough = [](QWidget* form) {
        // A widget holds the keyboard focus only in the active window, so without this step
        // hasFocus would be false for every field.
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        for (TExtendEdit* e : form->findChildren<TExtendEdit*>()) {
            // Fields on the other pages are not visible and cannot take the focus; they get their
            // turn when their page is shown.
            if (!e->isVisible() || !e->isEnabled()) continue;
            e->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(e->hasFocus()) << e->objectName().toStdString();
            // Leaving the field is the moment at which an edit could clamp or reformat its text.
            // It must not do so when nothing was typed.
            e->clearFocus();
        }
    };
    int passed = 0;
    for (int page = 0; page < program->PGC_Settings->count(); ++page) {
        // The pages counted include the hidden ones, so these are skipped before they can be
        // shown.
        if (!program->PGC_Settings->isTabVisible(page)) continue;
        program->ShowPage(page);
        passThrough(program.get());
        ++passed;
    }
    EXPECT_EQ(passed, 7);  // all but the setup page (no geometry in use) and the extensions
    // The advanced options are a window of their own, which has to be shown and activated
    // separately before its fields can take the focus.
    advanced->show();
    passThrough(advanced.get());
    advanced->hide();
    program->hide();
    EXPECT_EQ(program->EB_DS_DefaultTolerance->GetValue(), 0.0);
    // The loaded -500 is shown as -5.00, below the field's minimum of 0, and is still there after
    // the focus has come and gone.
    EXPECT_EQ(advanced->EB_GS_MinTeachPos->GetValue(), -5.0);
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);
    // This writes over CurrentImage itself. ImageChanged must then still be false, which covers
    // the whole configuration and not just the rows of the table.
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_FALSE(ImageChanged());
    for (const HeaderValue& v : device)
        EXPECT_EQ(GetHeaderSetting(CurrentImage.Header, v.offset), v.value) << "header +" << v.offset;

    // A setting the user changes is stored as the form gives it; the others stay.
    program->EB_GS_OutputsTime->selectAll();
    QTest::keyClicks(program->EB_GS_OutputsTime, QStringLiteral("250"));
    // Index and code differ in this list: the fourth choice, index 3, is stored as 6. The loaded 0
    // had no entry at all, so any choice counts as a change.
    program->RBG_InFunc3->setItemIndex(3);
    EXPECT_NE(IsHeaderChanged(program.get()), 0);
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(CurrentImage.Header.OutputsTime, 250);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 6);
    for (const HeaderValue& v : device) {
        // Offset 164 is the outputs time and 172 the function of input 3, the two settings just
        // changed. The other rows must still hold the device's values.
        if (v.offset == 164 || v.offset == 172) continue;
        EXPECT_EQ(GetHeaderSetting(CurrentImage.Header, v.offset), v.value) << "header +" << v.offset;
    }
}

TEST_F(SettingsDialog, ToleranceOffsetKeepsItsWholeRange)
{
    CurrentImage.Header.ToleranceOffset = -30000;  // -300.00: outside the form's first range
    Activate();
    ConfigImage out = CurrentImage;
    CopyFormToImage(program.get(), &out);
    EXPECT_EQ(out.Header.ToleranceOffset, -30000);
    // -327.67 is -32767 in hundredths, so the stored -30000 lies inside the range and an edit near
    // it is not cut short.
    EXPECT_EQ(advanced->EB_GS_ToleranceOffset->RangeMinValue(), -327.67);
}

// The small model edits its functions through a basic panel, in one of two modes. Single mode uses
// function 0 alone; cluster mode spreads the panel over functions 0 to 3 and changes the codes of
// inputs 1 and 3. The test goes from single to cluster, loads the result again and goes back.
TEST_F(SettingsDialog, SmallModelStoresTheClusterOfTheBasicPanel)
{
    FamilyFlag10 = 1;
    CurrentImage.Header.Variant = 1;
    CurrentImage.Functions[0].Used = 1;
    CurrentImage.Functions[0].Flags = 0;
    CurrentImage.Functions[0].Mode = 1;
    CurrentImage.Functions[0].BackMode = 0;
    CurrentImage.Functions[0].Tolerance = 33;
    CurrentImage.Functions[0].NextFunction = -1;
    CurrentImage.Functions[0].NextFunctionKO = -1;
    // This angle belongs to the panel's second angle field, which shows it as -42.00. It is set in
    // advance so that the test can see it kept while the first angle field is changed.
    CurrentImage.Functions[2].ObjectAngle = -4200;
    // 1 and 3 are the input codes that single mode stores, so the form has nothing to change right
    // after loading.
    CurrentImage.Header.InFunc1 = 1;
    CurrentImage.Header.InFunc3 = 3;
    SavedImage = CurrentImage;
    Activate();
    EXPECT_FALSE(program->CHB_TS_RL_Mode->isChecked());
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);

    // The user turns the panel into a cluster and chooses the function selector.
    program->CHB_TS_RL_Mode->setChecked(true);
    // In Qt setChecked does not emit clicked, so the handler is called here as a click by the user
    // would do.
    program->CHB_TS_RL_ModeClick();
    EXPECT_TRUE(program->P_TS_BASIC_RL->isHidden());
    program->RBG_BasicInput->setItemIndex(1);
    program->EB_TS_ObjectAngle->SetValue(42.0);
    CopyFormToImage(program.get(), &CurrentImage);
    // Each number is 2 + 4 * n: bit 1 marks the cluster and the bits from 2 up hold the function's
    // number, so function 3 gets 2 + 12 = 14.
    const int32_t flags[4] = {2, 6, 10, 14};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(CurrentImage.Functions[n].Used, 1) << n;
        EXPECT_EQ(CurrentImage.Functions[n].Flags, flags[n]) << n;
        EXPECT_EQ(CurrentImage.Functions[n].Mode, 1) << n;
        EXPECT_EQ(CurrentImage.Functions[n].BackMode, 0) << n;
    }
    EXPECT_EQ(CurrentImage.Functions[1].ObjectAngle, 4200);
    // The tolerance was given for function 0 only; the cluster takes it over for function 1.
    EXPECT_EQ(CurrentImage.Functions[1].Tolerance, 33);
    EXPECT_EQ(CurrentImage.Functions[2].ObjectAngle, -4200);
    // Code 4 on both inputs is how the function selector, the second choice of RBG_BasicInput, is
    // stored.
    EXPECT_EQ(CurrentImage.Header.InFunc1, 4);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 4);

    // Loaded as a cluster, the panel gives back the same; single mode clears the used word of
    // functions 1 to 3.
    SavedImage = CurrentImage;
    // Loading must recognise the cluster from the stored image alone, since the check box is set
    // from it and not from what the user clicked before.
    Activate();
    EXPECT_TRUE(program->CHB_TS_RL_Mode->isChecked());
    EXPECT_EQ(program->RBG_BasicInput->itemIndex(), 1);
    EXPECT_EQ(program->EB_TS_ObjectAngle->GetValue(), 42.0);
    EXPECT_EQ(program->EB_TS_ObjectAngleX->GetValue(), -42.0);
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);
    CopyFormToImage(program.get(), &CurrentImage);
    // Compares the whole image byte by byte, so a write to a function or field that the other
    // checks do not name would be noticed too.
    EXPECT_EQ(std::memcmp(&CurrentImage, &SavedImage, sizeof CurrentImage), 0);
    program->CHB_TS_RL_Mode->setChecked(false);
    program->CHB_TS_RL_ModeClick();
    // Back in single mode the flags of function 0 return to 0 and the inputs to 1 and 3. The
    // selector keeps its index 1, but it no longer decides the input codes.
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(CurrentImage.Functions[0].Flags, 0);
    for (int n = 1; n < 4; ++n) EXPECT_EQ(CurrentImage.Functions[n].Used, 0) << n;
    EXPECT_EQ(CurrentImage.Header.InFunc1, 1);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 3);
    EXPECT_EQ(program->RBG_BasicInput->itemIndex(), 1);
}

// Storing the basic panel could easily replace input codes, the tolerance, the alarm level and the
// next function by what the panel would produce itself. Each of these is loaded with a value the
// panel would not give.
TEST_F(SettingsDialog, SmallModelKeepsWhatTheUserDidNotChange)
{
    // Input codes that single mode does not give, a tolerance of 0 and an alarm level beyond
    // the fields' ranges: all stay while the user leaves them alone.
    FamilyFlag10 = 1;
    CurrentImage.Header.Variant = 1;
    CurrentImage.Functions[0].Used = 1;
    CurrentImage.Functions[0].Flags = 0;
    CurrentImage.Functions[0].Tolerance = 0;
    CurrentImage.Functions[0].AlarmCounter = 250000;
    CurrentImage.Functions[0].NextFunction = 7;
    CurrentImage.Header.InFunc1 = 4;
    CurrentImage.Header.InFunc3 = 5;
    SavedImage = CurrentImage;
    Activate();
    // Checked before anything is stored: activation alone must not bring the input codes to the 1
    // and 3 of single mode.
    EXPECT_EQ(CurrentImage.Header.InFunc1, 4);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 5);
    EXPECT_TRUE(program->RBG_BasicInput->isHidden());
    EXPECT_EQ(program->EB_TS_Tolerance->GetValue(), 0.0);
    EXPECT_EQ(IsHeaderChanged(program.get()), 0);
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(std::memcmp(&CurrentImage, &SavedImage, sizeof CurrentImage), 0);
    // The tolerance typed by the user is stored, in its range; the rest stays.
    program->EB_TS_Tolerance->selectAll();
    // 2.5 is stored as 250 hundredths. Only this field was touched, so the alarm level stays at
    // 250000 although it lies outside its own range.
    QTest::keyClicks(program->EB_TS_Tolerance, QStringLiteral("2.5"));
    CopyFormToImage(program.get(), &CurrentImage);
    EXPECT_EQ(CurrentImage.Functions[0].Tolerance, 250);
    EXPECT_EQ(CurrentImage.Functions[0].AlarmCounter, 250000);
    EXPECT_EQ(CurrentImage.Functions[0].NextFunction, 7);
    EXPECT_EQ(CurrentImage.Header.InFunc1, 4);
    EXPECT_EQ(CurrentImage.Header.InFunc3, 5);
}

// Activate is not called here, so the checks see what creating the dialog leaves behind, before
// any family or data source has a say.
TEST_F(SettingsDialog, CreationFillsTheListsAndHidesTheCustomTab)
{
    EXPECT_EQ(program->CB_DS_BackMode->count(), 5);
    EXPECT_EQ(program->CB_DS_BackMode->itemText(2), Disk(126));
    EXPECT_EQ(program->CB_DS_AreaRel->count(), 2);
    EXPECT_EQ(program->CB_DS_Out1_Funktion->count(), 15);
    EXPECT_EQ(program->RBG_InFunc1->itemCount(), 3);
    EXPECT_EQ(program->RBG_InFunc3->itemCount(), 6);
    EXPECT_EQ(program->CB_TS_Mode->count(), 2);
    EXPECT_EQ(program->RBG_GS_OutPulseTime->itemCount(), 3);
    EXPECT_EQ(program->RBG_GS_DN_Protocol->items().at(1), Disk(401, true));
    EXPECT_EQ(program->RBG_SetUp->items(), QStringList({Disk(21, true), Disk(34, true)}));
    EXPECT_EQ(program->CB_GS_DN_Baudrate->itemText(0), Disk(356, true));
    EXPECT_EQ(advanced->RBG_GS_TeachCntClear->items(), QStringList({Disk(100, true), Disk(101, true)}));
    // The two groups lie on the same spot, so at most one of them may be shown. The variants below
    // expect the alarm output only for the basic model and output 4 only for the standard one.
    EXPECT_EQ(program->RBG_TS_AlarmOut->pos(), program->RBG_GS_Out4->pos());
    EXPECT_EQ(program->RBG_Fieldbus->itemIndex(), 1);
    EXPECT_FALSE(program->PGC_Settings->isTabVisible(PAGE_CUSTOM_SETTINGS));
    // A hidden tab still counts, so the page constants stay valid as indexes whichever pages are
    // shown.
    EXPECT_EQ(program->PGC_Settings->count(), 9);
    EXPECT_EQ(program->PGC_Settings->tabText(PAGE_GLOBAL_SETTINGS), Disk(82));
    EXPECT_EQ(program->BN_New_RL->text(), Disk(283));
    EXPECT_EQ(program->STG_FuncTab->columnCount(), 20);
    ASSERT_NE(program->StatusBar1, nullptr);
    EXPECT_EQ(program->findChild<TStatusBar*>("StatusBar1"), program->StatusBar1);
    EXPECT_EQ(advanced->windowTitle(), Disk(331, true));
    // These controls are looked up by object name, so renaming a member without its object name,
    // or the other way round, is noticed here.
    for (const char* name : {"STG_FuncTab", "PN_TS_Basic", "CB_GS_Scanner", "RBG_GS_Out4", "EB_GS_OutputsTime",
                             "RBG_InFunc3", "P_PB_Options", "P_Devicenet_Options", "EB_DS_Area_2b", "EB_RefAngle90",
                             "L_ScanToolLength", "EB_ParValue", "RBG_CS_RelaySwitch", "BN_ManualMode"})
        EXPECT_NE(program->findChild<QWidget*>(name), nullptr) << name;
}

// ---- activation by family and data source ----

struct VariantCase {
    const char* name;
    // The inputs of a case: the two family flags, both 0 for the standard model, and device as 1
    // for a connected device or 0 for a file.
    int family10, family40, device;
    // The expected visibility of pages and controls after activation.
    bool inputs, fieldbus, defaults, setup, basicPanel, alarmOut, out4;
    // The expected number of entries in the mode, intensity and scanner lists, which depend on the
    // family.
    int modes, intensities, scanners;
};

class ActivationByVariant : public ProgramFixture, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(ActivationByVariant, PagesListsAndControls)
{
    const VariantCase& c = GetParam();
    FamilyFlag10 = c.family10;
    FamilyFlag40 = c.family40;
    CurrentDataPath.SourceKind = c.device ? SOURCE_DEVICE : SOURCE_FILE;
    // A set flag with a distance above zero keeps the setup warning away. With a distance of 0 and
    // a device, activation would open the setup page, and the check for the tool page at the end
    // would fail.
    CurrentImage.Header.SetupFlag = 1;
    CurrentImage.Header.VertDistance = 10000;
    CurrentImage.Header.Scanner = 1;
    Activate();
    QTabWidget* tabs = program->PGC_Settings;
    for (int page : {PAGE_TOOL_SETTINGS, PAGE_GLOBAL_SETTINGS, PAGE_OUTPUT_SETTINGS})
        EXPECT_TRUE(tabs->isTabVisible(page));
    EXPECT_EQ(tabs->isTabVisible(PAGE_INPUT_SETTINGS), c.inputs);
    EXPECT_EQ(tabs->isTabVisible(PAGE_FIELDBUS), c.fieldbus);
    EXPECT_EQ(tabs->isTabVisible(PAGE_DEFAULT_SETTINGS), c.defaults);
    EXPECT_EQ(tabs->isTabVisible(PAGE_SETUP), c.setup);
    EXPECT_FALSE(tabs->isTabVisible(PAGE_FULL_EXTENSIONS));
    EXPECT_FALSE(tabs->isTabVisible(PAGE_CUSTOM_SETTINGS));
    // The dialog is not shown in this test, so isVisible would be false for every control.
    // isHidden tells whether the control itself was hidden.
    EXPECT_EQ(!program->PN_TS_Basic->isHidden(), c.basicPanel);
    EXPECT_EQ(!program->BN_ClearCounters->isHidden(), !c.basicPanel);
    EXPECT_EQ(!program->RBG_TS_AlarmOut->isHidden(), c.alarmOut);
    EXPECT_EQ(!program->RBG_GS_Out4->isHidden(), c.out4);
    EXPECT_EQ(program->RBG_GS_Out1->title(), c.family10 ? Disk(280) : Disk(104));
    EXPECT_EQ(program->RBG_GS_Out3->title(), c.family10 ? Disk(282) : Disk(106));
    EXPECT_EQ(program->CB_DS_Mode->count(), c.modes);
    EXPECT_EQ(program->CB_DS_DefaultIntensity->count(), c.intensities);
    EXPECT_EQ(program->CB_GS_Scanner->count(), c.scanners);
    EXPECT_EQ(program->CB_DS_BackMode->isHidden(), c.family40 == 1);
    EXPECT_EQ(program->P_DS_Area->isHidden(), c.family40 == 1);
    // The setup choice by the data source.
    EXPECT_EQ(program->RBG_SetUp->isEnabled(), c.device == 1);
    // With a device the setup starts in teach mode, index 0. A file has nothing to teach with, so
    // it is fixed to editing, index 1, and the choice is disabled.
    EXPECT_EQ(program->RBG_SetUp->itemIndex(), c.device ? 0 : 1);
    EXPECT_EQ(!program->BN_Stop->isHidden(), c.family10 == 0);
    EXPECT_EQ(program->windowTitle().startsWith(Disk(145, true) + " / " + Disk(146, true)), true);
    EXPECT_EQ(program->PGC_Settings->currentIndex(), PAGE_TOOL_SETTINGS);
    EXPECT_EQ(ActiveStatusBar, program->StatusBar1);
}

// Three models, each with a file and with a device. The expected columns are the same for both
// sources, so the source shows only in the setup choice. The last argument turns the name into the
// suffix of the test's name; it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, ActivationByVariant,
    ::testing::Values(
        //            name            10 40 dev  in     bus    def    setup  basic  alarm  out4   modes int scanners
        VariantCase{"basic_file", 1, 0, 0, false, false, false, false, true, true, false, 7, 4, 12},
        VariantCase{"basic_device", 1, 0, 1, false, false, false, false, true, true, false, 7, 4, 12},
        VariantCase{"f64_file", 0, 1, 0, false, false, true, true, false, false, false, 3, 8, 2},
        VariantCase{"f64_device", 0, 1, 1, false, false, true, true, false, false, false, 3, 8, 2},
        VariantCase{"standard_file", 0, 0, 0, true, true, true, true, false, false, true, 7, 8, 12},
        VariantCase{"standard_device", 0, 0, 1, true, true, true, true, false, false, true, 7, 8, 12}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// With this family the scanner list is cut to two entries, indexes 0 and 1. Code 1 still finds the
// last entry, while code 2, a valid type in the full list, has none and must clear the selection
// instead of keeping the old one.
TEST_F(SettingsDialog, SixtyFourFunctionScannerCodeBeyondTheTrimmedList)
{
    FamilyFlag40 = 1;
    CurrentImage.Header.Scanner = 1;
    Activate();
    EXPECT_EQ(program->CB_GS_Scanner->currentIndex(), 1);
    CurrentImage.Header.Scanner = 2;
    Activate();
    EXPECT_EQ(program->CB_GS_Scanner->count(), 2);
    EXPECT_EQ(program->CB_GS_Scanner->currentIndex(), -1);
}

TEST_F(SettingsDialog, FieldbusChoiceByDeviceType)
{
    // With a device its type decides: 0x23 allows only DeviceNet, 0x20 only Profibus, and 0x21
    // hides the page. The last case has type 0x23 again but a file as its source, and both choices
    // are enabled, so the type counts only for a connected device.
    struct Case {
        int device;
        uint8_t type;
        int index;
        bool profibusEnabled, deviceNetEnabled, pageShown;
    } cases[] = {
        {1, 0x23, 1, false, true, true},
        {1, 0x20, 0, true, false, true},
        {1, 0x21, 0, true, false, false},
        {0, 0x23, 0, true, true, true},
    };
    // The dialog is activated again without being rebuilt, so every case after the first must also
    // undo what the one before it enabled, disabled or hid.
    for (const Case& c : cases) {
        CurrentDataPath.SourceKind = c.device ? SOURCE_DEVICE : SOURCE_FILE;
        DeviceTypeByte = c.type;
        Activate();
        EXPECT_EQ(program->RBG_Fieldbus->itemIndex(), c.index) << int(c.type);
        EXPECT_EQ(program->RBG_Fieldbus->itemEnabled(0), c.profibusEnabled) << int(c.type);
        EXPECT_EQ(program->RBG_Fieldbus->itemEnabled(1), c.deviceNetEnabled) << int(c.type);
        EXPECT_EQ(program->PGC_Settings->isTabVisible(PAGE_FIELDBUS), c.pageShown) << int(c.type);
        EXPECT_EQ(program->P_Devicenet_Options->isHidden(), c.index == 0) << int(c.type);
        EXPECT_EQ(program->P_PB_Options->isHidden(), c.index == 1) << int(c.type);
    }
}

// The warning needs four things at once: a device, the setup flag, a vertical distance of 0 and a
// head that is not linear. The test first meets all four and then takes away one at a time,
// leaving the distance at 0.
TEST_F(SettingsDialog, SetupWarningOnlineWithoutVerticalDistance)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentImage.Header.SetupFlag = 1;
    CurrentImage.Header.VertDistance = 0;
    CurrentImage.Header.Scanner = 1;
    Activate();
    // An ASSERT, since the lines below read the first prompt and there would be none to read if
    // the count were 0.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts.shown[0].text, DiskText(207, false));
    EXPECT_EQ(program->PGC_Settings->currentIndex(), PAGE_SETUP);

    // A linear head, no setup flag, or a file: no warning, the tool page.
    prompts.Clear();
    // Only the head differs from the case that warned. Before the next activation it is set back,
    // so that each run lacks one condition only.
    CurrentImage.Header.Scanner = 3;
    Activate();
    CurrentImage.Header.Scanner = 1;
    CurrentImage.Header.SetupFlag = 0;
    Activate();
    CurrentImage.Header.SetupFlag = 1;
    CurrentDataPath.SourceKind = SOURCE_FILE;
    Activate();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(program->PGC_Settings->currentIndex(), PAGE_TOOL_SETTINGS);
}

// Code 3 alone disables the rotation direction. The scanner list is locked only if the linear
// preset is set as well, and the preset has no effect with another head, as the last part shows.
TEST_F(SettingsDialog, LinearHeadLocksRotationAndWithThePresetTheScanner)
{
    CurrentImage.Header.Scanner = 3;
    Activate();
    EXPECT_FALSE(program->RBG_GS_RotDir->isEnabled());
    EXPECT_TRUE(program->CB_GS_Scanner->isEnabled());
    MainFlags.LinearPreset = 1;
    Activate();
    EXPECT_FALSE(program->CB_GS_Scanner->isEnabled());
    CurrentImage.Header.Scanner = 1;
    Activate();
    EXPECT_TRUE(program->RBG_GS_RotDir->isEnabled());
    EXPECT_TRUE(program->CB_GS_Scanner->isEnabled());
}

// While a long operation runs, activation must neither reload the form nor refresh the saved image
// nor change the page; otherwise a window that regains the focus during a save would lose the
// user's input.
TEST_F(SettingsDialog, BusyActivationKeepsTheUsersValues)
{
    CurrentImage.Header.OutputsTime = 100;
    Activate();
    program->EB_GS_OutputsTime->SetValue(250);
    program->PGC_Settings->setCurrentIndex(PAGE_OUTPUT_SETTINGS);
    CurrentImage.Header.OutputsTime = 999;  // as a save may leave it
    LongOperationActive = 1;
    Activate();
    // Cleared before the checks, because the flag belongs to the program and not to the dialog.
    LongOperationActive = 0;
    EXPECT_EQ(program->EB_GS_OutputsTime->GetValue(), 250.0);
    // The 100 dates from the first activation. Had the busy one copied the image, it would be 999,
    // and the user's 250 would be compared with the wrong value.
    EXPECT_EQ(SavedImage.Header.OutputsTime, 100);
    EXPECT_EQ(program->PGC_Settings->currentIndex(), PAGE_OUTPUT_SETTINGS);
}

TEST_F(SettingsDialog, FastScanningModeWarnsOnceWhenLoaded)
{
    CurrentImage.Header.ScanningMode = 2;
    Activate();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text.find(SectionText(34, u"ERR_HOST", 80)) != std::u16string::npos, true);
    // The mode is remembered here, and the second activation, which loads the same 2 again, adds
    // no prompt: the count stays at 1.
    EXPECT_EQ(ScanningModeItemIndex, 2);
    Activate();
    EXPECT_EQ(prompts.shown.size(), 1u);
}

// ---- the setup page ----

TEST_F(SettingsDialog, SetupModeTeachOrEdit)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    Activate();
    EXPECT_FALSE(program->PN_SU_Teach->isHidden());
    EXPECT_FALSE(program->EB_VertDistance->isEnabled());
    // Index 1 is editing. The handler is called by hand after the index is set, as after a click;
    // it hides the teach panel and opens the geometry fields.
    program->RBG_SetUp->setItemIndex(1);
    program->RBG_SetUpClick();
    EXPECT_TRUE(program->PN_SU_Teach->isHidden());
    EXPECT_TRUE(program->EB_VertDistance->isEnabled());
    EXPECT_TRUE(program->EB_RefToolLength->isEnabled());
}

// The function selector, index 1, is recognised only if both inputs hold code 4. One of them alone
// falls back to index 0.
TEST_F(SettingsDialog, BasicInputSetting)
{
    struct Case {
        int32_t in1, in3;
        int index;
    } cases[] = {{4, 4, 1}, {4, 1, 0}, {1, 4, 0}, {1, 3, 0}};
    for (const Case& c : cases) {
        // Hidden before each call, so that the last check proves the function itself shows the
        // group.
        program->RBG_BasicInput->setVisible(false);
        ShowBasicInputSetting(c.in1, c.in3, program.get());
        EXPECT_EQ(program->RBG_BasicInput->itemIndex(), c.index);
        EXPECT_FALSE(program->RBG_BasicInput->isHidden());
    }
}

// Results of an earlier configuration must not survive a load. The three hooks note their number
// when called, so the test sees that each ran once and in which order, and both scan labels go
// back to dashes.
TEST_F(SettingsDialog, LoadingTheConfigurationEmptiesTheWizards)
{
    std::vector<int> order;
    ProgramDialogServices.ResetSetupM1 = [&] { order.push_back(1); };
    ProgramDialogServices.ResetSetupM2 = [&] { order.push_back(2); };
    ProgramDialogServices.ResetSetup3Tool = [&] { order.push_back(3); };
    CopyImageToForm(program.get());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(program->L_ScanObjAngle->text(), "---");
    EXPECT_EQ(program->L_ScanToolLength->text(), "---");
}

// Follows a test scan all the way: the button puts a message in the queue, the simulated device
// takes it and measures, and its status record comes back through ApplyStatusRecord to the two
// labels of the dialog.
TEST_F(SettingsDialog, TestScanMessageAndItsResultFromTheDevice)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentImage.Header.SetupFlag = 1;
    CurrentImage.Header.VertDistance = 5000;    // 50 mm
    CurrentImage.Header.RefAngle90 = 9000;      // 90 degrees
    CurrentImage.Header.RefToolLength = 10000;  // 100 mm
    CurrentImage.Header.DefaultIntensity = 5;
    Activate();
    ASSERT_TRUE(program->BN_TestScan->isEnabled());
    // The stored intensity is 5 and the list shows 7. The message has to carry the shown one, so
    // that the user can try a setting before storing it.
    program->CB_DS_DefaultIntensity->setCurrentIndex(7);  // shown, not yet stored
    program->BN_TestScan->click();
    program->BN_TestScan->click();  // the second replaces the first
    ASSERT_EQ(MessageQueue.Count, 1);
    // Marks that this dialog waits for a result, so that the status record is routed to it. Once
    // the result is shown the mark is back at -1.
    EXPECT_EQ(TeachResultTarget, 0x2004);
    const DeviceMessage& m = MessageQueue.Slots[0];
    EXPECT_EQ(m.bytes[1], 0xBB);
    EXPECT_EQ(m.bytes[2], 0x02);
    EXPECT_EQ(m.bytes[3], 0x37);
    EXPECT_EQ(m.bytes[4], 8);
    EXPECT_EQ(m.bytes[5], 0xFF);
    EXPECT_EQ(m.bytes[6], 0xFF);
    EXPECT_EQ(m.bytes[20], 1);
    EXPECT_EQ(m.bytes[35], 1);  // the highest of eight intensities

    // The simulated device measures and answers; its status record goes through the routing.
    qzsim::DeviceModel device;
    device.Locked([](qzsim::DeviceModel& d) {
        // 8000 hundredths are 80 degrees. With 0 polls to wait, the first status request already
        // carries the result, so the test needs no loop.
        d.Extension<qzsim::SetupTeachService>()->measuredAngle() = 8000;
        d.Extension<qzsim::SetupTeachService>()->pollsUntilResult() = 0;
    });
    // A report is a leading byte of 63 followed by 63 bytes of message, so an index in the report
    // is one higher than in the message: 0xBB is byte 1 of the message and byte 2 of the report.
    std::vector<uint8_t> report(64, 0);
    report[0] = 63;
    std::memcpy(report.data() + 1, m.bytes, 63);
    device.HandleReport(report.data(), report.size(), nullptr);
    std::vector<uint8_t> status(64, 0);
    status[0] = 63;
    status[2] = 0xBB;
    status[3] = 0x21;
    auto answers = device.HandleReport(status.data(), status.size(), nullptr);
    ASSERT_EQ(answers.size(), 1u);
    // The record starts after the leading byte and four more bytes of the answer.
    const DeviceStatusRecord record = DeviceStatusRecord::Decode(answers[0].report.data() + 1 + 4);
    ApplyStatusRecord(program->StatusBar1, record);
    EXPECT_EQ(program->L_ScanObjAngle->text(), QLocale().toString(80.0, 'g', QLocale::FloatingPointShortest));
    // Agrees with the geometry set above: the beam is 90 - 80 = 10 degrees off the reference, and
    // 50 mm * tan(10) is about 8.82 mm, added to the reference length of 100 mm.
    EXPECT_EQ(program->L_ScanToolLength->text(), "108.82");
    EXPECT_EQ(TeachResultTarget, -1);
}

TEST_F(SettingsDialog, TestScanAngleIsAPlainNumberInTheUsersLocale)
{
    // The measured angle as a plain decimal number: no thousands separators, no exponent.
    struct Case {
        QLocale locale;
        int32_t angle;
        const char* shown;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 8000, "80"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 29, "0.29"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 123456, "1234.56"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1000000, "10000"},
        {QLocale(QLocale::English, QLocale::UnitedStates), -1000050, "-10000.5"},
        {QLocale(QLocale::German, QLocale::Germany), 123456, "1234,56"},
    };
    // A default-constructed QLocale takes the current default, which is kept here to be put back.
    const QLocale before;
    for (const Case& c : cases) {
        // The default has to change before the call, because the label is formatted with the
        // locale in force at that moment. With grouping, 123456 would read 1,234.56, and with too
        // few digits 1000000 could turn into an exponent.
        QLocale::setDefault(c.locale);
        program->ShowTestScanResult(c.angle);
        EXPECT_EQ(program->L_ScanObjAngle->text(), QString::fromLatin1(c.shown)) << c.angle;
    }
    // The default locale holds for the whole process and would reach the tests that follow. The
    // loop uses EXPECT, which goes on after a failure, so this line is reached.
    QLocale::setDefault(before);
}

TEST_F(SettingsDialog, EscapeDoesNotCloseTheDialog)
{
    Activate();
    program->show();
    // A QDialog closes on Escape by itself, so the dialog has to hold this key back. The close
    // button must still work, and it ends the dialog with result 1.
    QTest::keyClick(program.get(), Qt::Key_Escape);
    EXPECT_TRUE(program->isVisible());
    program->BN_Close->click();
    EXPECT_FALSE(program->isVisible());
    EXPECT_EQ(program->result(), 1);
}

// The reference angle is set and only the vertical distance is missing, which is enough to keep
// the button disabled: the tool length could not be worked out from the angle.
TEST_F(SettingsDialog, TestScanNeedsTheGeometry)
{
    CurrentImage.Header.VertDistance = 0;
    CurrentImage.Header.RefAngle90 = 9000;
    Activate();
    EXPECT_FALSE(program->BN_TestScan->isEnabled());
}

}  // namespace

namespace {

// Right after activation the form must store exactly what it loaded, for every family. Otherwise a
// user who creates a configuration and closes the dialog would be asked about changes never made.
TEST_F(SettingsDialog, ANewConfigurationIsUnchangedRightAfterActivation)
{
    for (int family : {0, 1, 4}) {
        FamilyFlag10 = family == 1;
        FamilyFlag40 = family == 4;
        SetImageDefaults();
        CurrentImage.Header.Variant = family;
        // The small model gets function 0 in use and the input codes of single mode, which is what
        // its basic panel stands for.
        if (family == 1) {
            CurrentImage.Functions[0].Used = 1;
            CurrentImage.Header.InFunc1 = 1;
            CurrentImage.Header.InFunc3 = 3;
        }
        Activate();
        ConfigImage out = CurrentImage;
        CopyFormToImage(program.get(), &out);
        // Runs over all offsets, those of kUntouched included, since storing must not disturb them
        // either.
        for (size_t o = 4; o <= 268; o += 4)
            EXPECT_EQ(GetHeaderSetting(out.Header, o), GetHeaderSetting(CurrentImage.Header, o))
                << "family " << family << " header +" << o;
        EXPECT_EQ(IsHeaderChanged(program.get()), 0) << family;
    }
}

}  // namespace

namespace {

// Bit 8 of the options decides whether the user data controls are shown. A connected device of
// type 0x24 has a station name instead of an address, so the name label takes the place of the
// address field.
TEST_F(SettingsDialog, ProfibusPageByProtocolAndProfinetDevice)
{
    CurrentImage.Header.ProfibusOptions = 0;
    Activate();
    EXPECT_TRUE(program->CB_PB_UserData->isHidden());
    EXPECT_TRUE(program->L_PB_UserData->isHidden());
    CurrentImage.Header.ProfibusOptions = 1 << 8;
    Activate();
    EXPECT_FALSE(program->CB_PB_UserData->isHidden());
    EXPECT_FALSE(program->EB_GS_ProfibusAddr->isHidden());
    EXPECT_TRUE(program->L_PN_NameOfStation->isHidden());

    // strncpy fills the rest of the buffer with zeros, so nothing of a longer earlier name is left
    // behind the new one.
    std::strncpy(ProfinetStationName, "station-7", PROFINET_STATION_NAME_SIZE);
    DeviceTypeByte = 0x24;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    Activate();
    EXPECT_EQ(program->L_ProfibusAddress->text(), "Name Of Station:");
    EXPECT_TRUE(program->EB_GS_ProfibusAddr->isHidden());
    EXPECT_FALSE(program->L_PN_NameOfStation->isHidden());
    EXPECT_EQ(program->L_PN_NameOfStation->text(), "station-7");
    EXPECT_EQ(program->L_PN_NameOfStation->toolTip(), "station-7");
    // The name is shared with the other tests, so it is emptied again.
    ProfinetStationName[0] = '\0';
}

}  // namespace

namespace {

// The pages that Ctrl+Tab (forward) or Ctrl+Shift+Tab (backward) visits from the first page,
// one full round.
QList<int> PagesByKeyboard(QTabWidget* tabs, bool backward)
{
    QList<int> visited;
    tabs->setCurrentIndex(PAGE_TOOL_SETTINGS);
    // One key press for each tab, hidden ones included. With 9 tabs and only 3 shown, the keys
    // therefore go round three times.
    for (int i = 0; i < tabs->count(); ++i) {
        // Qt reports Tab with Shift as a key of its own, Key_Backtab, so the backward direction
        // needs a different key and not only another modifier.
        if (backward)
            QTest::keyClick(tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
        visited << tabs->currentIndex();
    }
    return visited;
}

TEST_F(SettingsDialog, HiddenPagesCannotBeReachedByKeyboardOrMouse)
{
    FamilyFlag10 = 1;  // the small model shows the tool, global and output pages only
    Activate();
    program->show();
    QTabWidget* tabs = program->PGC_Settings;
    const QList<int> shown = {PAGE_TOOL_SETTINGS, PAGE_GLOBAL_SETTINGS, PAGE_OUTPUT_SETTINGS};
    for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->isTabVisible(i), shown.contains(i)) << i;
    // Nine presses over the pages 0, 1 and 2, starting from 0: each round visits 1, 2 and 0, and
    // backward 2, 1 and 0. A hidden page would appear as a number above 2.
    EXPECT_EQ(PagesByKeyboard(tabs, false), QList<int>({1, 2, 0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(PagesByKeyboard(tabs, true), QList<int>({2, 1, 0, 2, 1, 0, 2, 1, 0}));
    // A click anywhere along the tab row lands on a shown page.
    QTabBar* bar = tabs->tabBar();
    // Steps of 7 pixels are small enough to touch every tab of usual width and the empty part of
    // the row behind the last one.
    for (int x = 1; x < bar->width(); x += 7) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
        EXPECT_TRUE(shown.contains(tabs->currentIndex())) << x;
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab change the page from every control of the shown pages, the
// function grid of the tool page among them, for the large model and the small one.
TEST_F(SettingsDialog, PageKeysChangeThePageFromEveryControl)
{
    for (int small : {0, 1}) {
        // Adds the model to the messages of failures inside the helper, which does not know which
        // round it is in.
        SCOPED_TRACE(small ? "small model" : "large model");
        FamilyFlag10 = small;
        Activate();
        program->show();
        QApplication::setActiveWindow(program.get());
        const QList<QWidget*> tried = ExpectPageKeysFromEveryControl(program->PGC_Settings);
        // The grid is hidden in the small model, so it must be among the controls tried only for
        // the large one. The lower bound on the number keeps a search that finds almost nothing
        // from passing.
        EXPECT_EQ(tried.contains(program->STG_FuncTab), small == 0);
        EXPECT_GT(tried.size(), 10);
        program->hide();
    }
}

TEST_F(SettingsDialog, CustomSettingsPageOnlyAtServiceLevelTwo)
{
    Activate();
    QTabWidget* tabs = program->PGC_Settings;
    // Goes up and down again, so the test sees the page disappear as well as appear. Activating
    // after each step shows that activation does not set the tab by itself.
    for (int level : {0, 1, 2, 1, 0}) {
        program->ApplyServiceLevel(level);
        Activate();  // the activation leaves the tab alone
        EXPECT_EQ(tabs->isTabVisible(PAGE_CUSTOM_SETTINGS), level == 2) << level;
    }
}

TEST_F(SettingsDialog, SmallModelShowsTheBasicPanelInsteadOfTheGrid)
{
    // The small model comes first, so the second round also proves that the grid and its buttons
    // come back.
    for (int small : {1, 0}) {
        FamilyFlag10 = small;
        Activate();
        program->show();
        // isVisible is true only if the window is shown and the page is the current one, so both
        // steps have to come before the checks.
        program->PGC_Settings->setCurrentIndex(PAGE_TOOL_SETTINGS);
        EXPECT_EQ(program->PN_TS_Basic->isVisible(), small == 1);
        EXPECT_TRUE(program->PN_TS_Basic->autoFillBackground());  // nothing shows through it
        for (QWidget* covered : {static_cast<QWidget*>(program->STG_FuncTab), static_cast<QWidget*>(program->BN_New),
                                 static_cast<QWidget*>(program->BN_New_RL), static_cast<QWidget*>(program->BN_Delete),
                                 static_cast<QWidget*>(program->BN_Change)})
            EXPECT_EQ(covered->isVisible(), small == 0) << covered->objectName().toStdString() << " small " << small;
        EXPECT_TRUE(program->BN_Teach->isVisible());  // the buttons above the panel stay
        program->hide();
    }
}

TEST_F(SettingsDialog, FieldbusChoiceStandsInTwoColumns)
{
    EXPECT_EQ(program->RBG_Fieldbus->columns(), 2);
    Activate();
    // Shown with its page in front, so that the layout has placed the buttons before their
    // positions are compared: same height, and the first ends left of where the second begins.
    program->show();
    program->PGC_Settings->setCurrentIndex(PAGE_FIELDBUS);
    const QList<QRadioButton*> items = program->RBG_Fieldbus->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->y(), items[1]->y());
    EXPECT_LT(items[0]->geometry().right(), items[1]->x());
}

}  // namespace
