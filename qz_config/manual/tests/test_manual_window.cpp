// The manual window without a device: its activation, its command buttons and its keys.
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QTest>

#include "ManualFixture.h"
#include "TextEdit.h"
#include "testsupport/ButtonKeys.h"
#include "testsupport/PageKeys.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"

namespace {

// The fixture for these tests: WithDevice answers false, so activation, clicks and keys are judged
// by the window's widgets, the global flags and what stands in MessageQueue. The globals a test
// depends on are set before FormActivate, because the activation reads them.
class ManualWindow : public ManualWindowBase {
protected:
    bool WithDevice() override { return false; }
};

// Narrows the text number to the 16 bits GetDiskText takes, so tests can pass plain ints. The
// titles are compared with noAmpersand true; the accelerator test passes false, because it needs
// the "&" that marks the key.
QString Disk(int n, bool noAmpersand) { return ToQString(GetDiskText(int16_t(n), noAmpersand)); }

// Runs one window through five combinations of globals. Each pass sets everything the activation
// depends on and then activates again, so a state left over from the pass before would show up as
// a failure.
TEST_F(ManualWindow, ActivationFollowsFamilyParameterVersionDeviceTypeAndFunctionList)
{
    // The first fields, up to rows, are input: rows says whether the function list gets entries.
    // The others are expected results: the lengths of the two combo boxes, the tabs shown and the
    // page that ends up in front.
    struct Case {
        const char* what;
        int f10, f40;
        uint32_t paramVersion;
        uint8_t deviceType;
        bool rows;
        int modes, intensities;
        bool dataSetTab;
        int page;
        bool profibus, deviceNet;
    };
    // With the full model, parameter version 0x2A2F3424 gives six modes and 0x2A2F3425 gives
    // seven; the small model has two modes and four intensities even with the newer version. The
    // last case is a full model whose empty list alone hides the data set tab and sends the
    // activation to the single scan page.
    const Case cases[] = {
        {"small model", 1, 0, 0x2A2F3425, 0x10, true, 2, 4, false, MANUAL_PAGE_SINGLE, false, false},
        {"unread parameter version", 0, 0, 0x2A2F3424, 0x21, true, 6, 8, true, MANUAL_PAGE_DATASET, false, false},
        {"newer parameter version, Profibus", 0, 0, 0x2A2F3425, 0x20, true, 7, 8, true, MANUAL_PAGE_DATASET, true,
         false},
        {"DeviceNet on the small model", 1, 0, 0x2A2F3425, 0x33, true, 2, 4, false, MANUAL_PAGE_SINGLE, false, true},
        {"empty function list", 0, 1, 0x2A2F3425, 0x23, false, 7, 8, false, MANUAL_PAGE_SINGLE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyFlag10 = c.f10;
        FamilyFlag40 = c.f40;
        DeviceParamVersion = c.paramVersion;
        DeviceTypeByte = c.deviceType;
        // A fresh image drops functions 4 and 9 of the previous pass; without it the empty-list
        // case would still have rows.
        CurrentImage = ConfigImage{};
        // Angles and tolerances are stored in hundredths: 27000 must appear as 270.0 and 150 as
        // 1.5. Intensity index 3 is the last entry of the small model's list of four, so it is
        // valid in all the cases.
        CurrentImage.Header.DefaultAngle = 27000;
        CurrentImage.Header.DefaultTolerance = 150;
        CurrentImage.Header.DefaultMode = 1;
        CurrentImage.Header.DefaultIntensity = 3;
        if (c.rows) {
            UseFunction(4);
            UseFunction(9);
        }
        RebuildFunctionRows();
        // Both values differ from what the activation has to leave behind (20 and 0), so a field
        // that is not reset is noticed.
        d->EB_StepSpeed->SetValue(55);
        d->EB_TS_ObjectAngle->SetValue(12);
        // A user's change to the single scan page would set the poll page to 0, so a 2 that
        // survives in the cases ending there shows that the page-change handling did not run.
        MainFlags.ManualPollPage = 2;
        d->FormActivate();

        EXPECT_EQ(d->CB_TS_Mode->count(), c.modes);
        EXPECT_EQ(d->CB_TS_Intensity->count(), c.intensities);
        EXPECT_EQ(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_DATASET), c.dataSetTab);
        EXPECT_TRUE(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_SINGLE));
        EXPECT_TRUE(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_TRACE));
        EXPECT_TRUE(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_ERRORBUF));
        EXPECT_EQ(d->PGC_ManualX->currentIndex(), c.page);
        EXPECT_EQ(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_PROFIBUS), c.profibus);
        EXPECT_EQ(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_DEVICENET), c.deviceNet);
        // One flag stands for both buses: it is 1 as soon as either bus tab is shown.
        EXPECT_EQ(MainFlags.FieldbusPresent, (c.profibus || c.deviceNet) ? 1 : 0);
        // Selecting the page was no page change: the poll page stays.
        EXPECT_EQ(MainFlags.ManualPollPage, 2);
        // isHidden looks at the widget's own state; isVisible would also be false merely because a
        // parent is not shown.
        EXPECT_EQ(d->STG_FuncTab->isHidden(), c.f10 == 1);
        EXPECT_EQ(d->P_InpSlctFunc->isHidden(), c.f10 == 1);
        // Without a function in the list there is nothing to trace or program, so these buttons
        // are disabled. The two checks further down show that BN_Program is hidden whether or not
        // it is enabled.
        EXPECT_EQ(d->BN_Trc_Start->isEnabled(), c.rows);
        EXPECT_EQ(d->BN_Trc_Stop->isEnabled(), c.rows);
        EXPECT_EQ(d->BN_Program->isEnabled(), c.rows);
        EXPECT_TRUE(d->BN_Program->isHidden());
        EXPECT_TRUE(d->BN_CalcPar->isHidden());
        // Both grids select their first row on activation. The current row is compared only when
        // there are rows; an empty grid must simply have no selection.
        for (QTableWidget* grid : {d->STG_FuncTab, d->STG_Trc_FuncTab}) {
            EXPECT_EQ(grid->selectionModel()->hasSelection(), c.rows);
            if (c.rows) {
                EXPECT_EQ(grid->currentRow(), 0);
            }
        }
        // The manual page starts from the header's defaults, the step speed from 20.
        EXPECT_EQ(d->CB_TS_Mode->currentIndex(), 1);
        EXPECT_EQ(d->CB_TS_Intensity->currentIndex(), 3);
        EXPECT_DOUBLE_EQ(d->EB_TS_Angle->GetValue(), 270.0);
        EXPECT_DOUBLE_EQ(d->EB_TS_Tolerance->GetValue(), 1.5);
        EXPECT_DOUBLE_EQ(d->EB_TS_ObjectAngle->GetValue(), 0.0);
        EXPECT_DOUBLE_EQ(d->EB_StepSpeed->GetValue(), 20.0);
        // The lower limit is -32767 hundredths: the field is bounded by what the signed 16-bit
        // angle of the scan message can carry. The tolerance starts at one hundredth, so zero is
        // out of range.
        EXPECT_EQ(d->EB_TS_Angle->RangeMinValue(), -327.67);
        EXPECT_EQ(d->EB_TS_Tolerance->RangeMinValue(), 0.01);
        // Switch panels and LED hints of the family without the I/O module's inputs.
        const bool f40 = c.f40 == 1;
        // With the flag set both switch panels disappear and the hints are plain numbers: RL_I3
        // reads 4 instead of X1 and RL_I9 reads 10 instead of X7. RL_I12 and RL_O3 get a dash, and
        // RL_I13 reads Key in both families.
        EXPECT_EQ(d->PN_DIPSw->isHidden(), f40);
        EXPECT_EQ(d->PN_HexSw3->isHidden(), f40);
        EXPECT_EQ(d->RL_I3->toolTip(), f40 ? "4" : "X1");
        EXPECT_EQ(d->RL_I9->toolTip(), f40 ? "10" : "X7");
        EXPECT_EQ(d->RL_I12->toolTip(), f40 ? "-" : "X10");
        EXPECT_EQ(d->RL_O2->toolTip(), f40 ? "3" : "X1");
        EXPECT_EQ(d->RL_O3->toolTip(), f40 ? "-" : "X2");
        EXPECT_EQ(d->RL_I13->toolTip(), "Key");
        EXPECT_EQ(d->L_TraceInfo->text(), "Trace not active!");
        EXPECT_EQ(d->windowTitle(), Disk(145, true) + " / " + Disk(7, true));
    }
}

TEST_F(ManualWindow, ModeBeyondTheListLeavesNoSelectionAndEveryField)
{
    // The index counts from 0, so 6 means the seventh mode, while the list built for this version
    // ends at index 5. The box must then show no selection rather than some other mode, and no
    // field may be hidden on the strength of a mode that is not there.
    CurrentImage.Header.DefaultMode = 6;
    DeviceParamVersion = 0x2A2F3424;  // six modes only
    d->FormActivate();
    EXPECT_EQ(d->CB_TS_Mode->currentIndex(), -1);
    EXPECT_FALSE(d->EB_TS_ObjectAngle->isHidden());
    EXPECT_FALSE(d->EB_TS_Tolerance->isHidden());

    struct Case {
        int index;
        bool objectAngle, tolerance;
    };
    // The order matters: mode 4 hides both fields, mode 5 brings back the object angle alone, and
    // mode 3 brings back the tolerance too. This shows that fields return as well as vanish.
    for (const Case& c : {Case{0, true, true}, Case{4, false, false}, Case{5, true, false}, Case{3, true, true}}) {
        d->CB_TS_Mode->setCurrentIndex(c.index);
        // QComboBox emits activated only for a choice made by the user, so the handler is called
        // directly and the test does not depend on which signal leads to it.
        d->CB_TS_ModeChange();
        EXPECT_EQ(!d->EB_TS_ObjectAngle->isHidden(), c.objectAngle) << c.index;
        EXPECT_EQ(!d->L_TS_ObjectAngle->isHidden(), c.objectAngle) << c.index;
        EXPECT_EQ(!d->EB_TS_Tolerance->isHidden(), c.tolerance) << c.index;
        EXPECT_EQ(!d->L_TS_Tolerance->isHidden(), c.tolerance) << c.index;
    }
}

TEST_F(ManualWindow, TitleAndProgramButtonFollowTheSwitchFromTheSettingsDialog)
{
    // A function is in the list so that an empty list cannot be the reason for the disabled
    // program button below; the request from the settings dialog has to be.
    UseFunction(2);
    RebuildFunctionRows();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // With the device as the source, this request adds text 146 and the word Controller between
    // the two parts of the usual title.
    ManualModeRequest = 1;
    d->FormActivate();
    EXPECT_EQ(d->windowTitle(), Disk(145, true) + " / " + Disk(146, true) + " / Controller / " + Disk(7, true));
    EXPECT_FALSE(d->BN_Program->isEnabled());
}

TEST_F(ManualWindow, ToleranceFieldIsYellowInTheFastScanningMode)
{
    // The same window is activated three times, so the colour must be taken from the header on
    // each activation and not just once when the window is built.
    for (int mode : {0, 1, 2}) {
        CurrentImage.Header.ScanningMode = mode;
        d->FormActivate();
        EXPECT_EQ(d->EB_TS_Tolerance->Color(), mode == 2 ? clYellow : clWhite) << mode;
    }
}

// Qt makes push buttons in a QDialog auto-default, so Enter in a number field would press one of
// them. Here that could start a scan, hence neither property may be set.
TEST_F(ManualWindow, NoButtonIsADefaultButtonAndEnterDoesNothing)
{
    d->FormActivate();
    // findChildren searches recursively, so buttons on pages that are not in front are covered as
    // well.
    for (QPushButton* b : d->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
    }
    d->show();
    d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
    for (TExtendEdit* field : {d->EB_TS_Angle, d->EB_Angle, d->EB_StepSpeed}) {
        field->setFocus();
        // Return is the main key and Enter the one on the keypad; Qt reports them as different
        // keys, so both are tried.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    // An empty queue shows that no command was sent, and the visible window that Enter did not
    // close it either.
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_TRUE(d->isVisible());
}

// Presses each single scan button with field values partly out of range and decodes the message
// byte by byte. It pins down both the limits and the layout of the message.
TEST_F(ManualWindow, SingleScanButtonsQueueWhatTheFieldsHoldBroughtIntoRange)
{
    UseFunction(1);
    RebuildFunctionRows();
    d->FormActivate();
    d->CB_TS_Mode->setCurrentIndex(2);
    d->CB_TS_Intensity->setCurrentIndex(1);
    d->EB_TS_ObjectAngle->SetValue(12.5);
    d->EB_TS_Angle->SetValue(500);    // beyond 327.67: sent as the limit
    d->EB_TS_Tolerance->SetValue(0);  // below 0.01
    d->EB_Angle->SetValue(-20000);    // below -10000
    // sub is the expected command byte: 1 starts and 2 teaches. object is the position in
    // hundredths of a unit, and target is what TeachResultTarget must hold after the click.
    struct Case {
        QPushButton* button;
        uint8_t sub, mode;
        int32_t object;
        int32_t target;
    };
    // Start and teach send EB_TS_ObjectAngle, 12.5 as 1250; the two go buttons send EB_Angle
    // instead, limited to -10000 and so -1000000. BN_GoBack sends mode 3 whatever the mode list
    // shows. Teach alone writes the result target: 0x8000, since no stored function is involved.
    const Case cases[] = {
        {d->BN_S_Start, 1, 2, 1250, -1},
        {d->BN_S_Teach, 2, 2, 1250, 0x8000},
        {d->BN_GoPos, 1, 2, -1000000, -1},
        {d->BN_GoBack, 1, 3, -1000000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // The preset -1 stays in place unless the button writes a target, which is how the table
        // tells the two kinds apart.
        TeachResultTarget = -1;
        // Pretends that three messages are pending. A count of 1 after the click proves that the
        // new command replaced them and was not appended.
        MessageQueue.Count = 3;
        c.button->click();
        // Slot 0 is read next, so the test stops here if nothing was queued.
        ASSERT_EQ(MessageQueue.Count, 1);
        const DeviceMessage& m = MessageQueue.Slots[0];
        EXPECT_EQ(m[4], c.sub);
        // Bytes 5 and 6 are 0xFF here; for a stored function byte 5 carries its number, as the
        // test of the function buttons shows.
        EXPECT_EQ(m[5], 0xFF);
        EXPECT_EQ(m[6], 0xFF);
        EXPECT_EQ(m[20], c.mode);
        // The position is stored low byte first. The top byte is widened to unsigned before the
        // shift because for -1000000 (0xFFF0BDC0) it is 0xFF, and shifting that as an int would
        // run into the sign bit.
        EXPECT_EQ(int32_t(m[27] | m[28] << 8 | m[29] << 16 | uint32_t(m[30]) << 24), c.object);
        // 500 was cut to 327.67, in hundredths 32767, the largest value of a signed 16-bit number.
        // Likewise the tolerance of 0 became 0.01 and is sent as 1.
        EXPECT_EQ(int16_t(m[31] | m[32] << 8), 32767);
        EXPECT_EQ(uint16_t(m[33] | m[34] << 8), 1);
        // The intensity is sent as one more than its list index: index 1 gives 2. The mode in byte
        // 20 is the index itself.
        EXPECT_EQ(m[35], 2);
        EXPECT_EQ(TeachResultTarget, c.target);
    }
    // The fields show the values that were sent.
    EXPECT_DOUBLE_EQ(d->EB_TS_Angle->GetValue(), 327.67);
    EXPECT_DOUBLE_EQ(d->EB_Angle->GetValue(), -10000.0);

    // Every Stop button sends the one stop command, replacing what is pending.
    for (QPushButton* stop : {d->BN_Stop, d->BN_Trc_Stop, d->BN_M_Stop}) {
        SCOPED_TRACE(stop->objectName().toStdString());
        MessageQueue.Count = 2;
        stop->click();
        ASSERT_EQ(MessageQueue.Count, 1);
        EXPECT_EQ(MessageQueue.Slots[0][4], MCMD_STOP);
    }
}

// The buttons that move the scanner (single scan, teach, go to a position, start and teach of a
// stored function) are pressed by the mouse or a plain Space, never by a key with a modifier or
// by a key that was held down when the focus came.
TEST_F(ManualWindow, MotionButtonsTakeOnlyAPlainPress)
{
    // The data set and trace buttons need a function to act on; with an empty list the data set
    // page would not be shown at all.
    UseFunction(3);
    RebuildFunctionRows();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    d->FormActivate();
    d->show();
    // A widget has keyboard focus only while its window is the active one, so without this the key
    // presses would not be tested as a user makes them.
    QApplication::setActiveWindow(d);
    struct Button {
        QPushButton* button;
        int page;
    };
    // Each button is listed with its page, because a button on a page behind the current one is
    // not visible and cannot take the focus.
    const Button buttons[] = {
        {d->BN_GoPos, MANUAL_PAGE_SINGLE},    {d->BN_GoBack, MANUAL_PAGE_SINGLE}, {d->BN_S_Start, MANUAL_PAGE_SINGLE},
        {d->BN_S_Teach, MANUAL_PAGE_SINGLE},  {d->BN_START, MANUAL_PAGE_DATASET}, {d->BN_Teach, MANUAL_PAGE_DATASET},
        {d->BN_Trc_Start, MANUAL_PAGE_TRACE},
    };
    for (const Button& b : buttons) {
        d->PGC_ManualX->setCurrentIndex(b.page);
        ASSERT_TRUE(b.button->isVisible()) << b.button->objectName().toStdString();
        // The helper gets a way to read the number of queued messages, which shows whether a press
        // had an effect, and a way to empty the queue again between attempts.
        ExpectOnlyPlainPresses(
            {b.button}, [] { return MessageQueue.Count; }, [] { MessageQueue = TMessageQueue{}; });
    }
    // The queue is global and outlives the test, so it is left empty.
    MessageQueue = TMessageQueue{};
}

// An accelerator held down presses its button once, not again with every repeat of the key.
TEST_F(ManualWindow, AHeldAcceleratorPressesItsButtonOnce)
{
    d->FormActivate();
    d->show();
    QApplication::setActiveWindow(d);
    d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
    // The key sent below is A, which is right only while the button's text carries the ampersand
    // before that letter. A changed text stops the test here instead of making it wait for a click
    // that cannot come.
    ASSERT_EQ(d->BN_S_Start->text(), Disk(20, false));  // "St&art"
    int clicks = 0;
    QObject::connect(d->BN_S_Start, &QPushButton::clicked, d, [&clicks] { ++clicks; });
    // The key goes to an input field and not to the button, because an accelerator has to work
    // from anywhere in the window.
    QWidget* field = d->EB_TS_Angle;
    field->setFocus();
    // simulateEvent sends the press alone; keyClick would release the key at once and there would
    // be no held key to repeat. The last argument marks an event as an automatic repeat, false
    // here and true in the loop below.
    QTest::simulateEvent(field, true, Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), false);
    // The accelerator's click comes a moment later.
    for (int waited = 0; clicks == 0 && waited < 5000; waited += 10) QTest::qWait(10);
    ASSERT_EQ(clicks, 1);
    EXPECT_EQ(MessageQueue.Count, 1);
    // An accelerator first puts its button down and clicks it a moment later. Looking at isDown
    // right after each repeat therefore catches a second press before its click would be counted.
    for (int k = 0; k < 3; ++k) {
        QTest::simulateEvent(field, true, Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), true);
        EXPECT_FALSE(d->BN_S_Start->isDown()) << "repeat " << k;
    }
    QTest::simulateEvent(field, false, Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), false);
    EXPECT_EQ(clicks, 1);
    MessageQueue = TMessageQueue{};
}

TEST_F(ManualWindow, StoredFunctionButtonsUseTheSelectedRowOfTheirGrid)
{
    UseFunction(3);
    UseCluster(8);
    RebuildFunctionRows();  // rows: 3, 8, 9, 10, 11
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    d->FormActivate();
    // Row 1 is function 8, the first of the cluster, which fills four rows. Starting it queues
    // three messages, the first of them with the number 8.
    d->STG_FuncTab->setCurrentCell(1, 1);
    d->BN_START->click();
    EXPECT_EQ(QueuedSubs(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Queued()[0][5], 8);
    d->BN_Teach->click();
    // Only the teach messages are left, so they replaced the three start messages. The result
    // target is now the function's number and not the 0x8000 of a teach from the single scan page.
    EXPECT_EQ(QueuedSubs(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(TeachResultTarget, 8);
    // The other grid still stands on row 1. Sending function 3 proves that the trace button reads
    // its own grid; function 3 belongs to no cluster, so one message is enough.
    d->STG_Trc_FuncTab->setCurrentCell(0, 1);
    d->BN_Trc_Start->click();
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Queued()[0][5], 3);
    EXPECT_EQ(Queued()[0][4], 1);
}

TEST_F(ManualWindow, TeachIsOfferedByTheClusterRule)
{
    struct Case {
        const char* what;
        bool zeroIsCluster;
        int permitted;
        std::vector<std::pair<int, bool>> rowsEnabled;  // list row, Teach enabled
    };
    // Rows with function 0 a cluster: 0..3, 4, 8..11; without: 0, 4, 8..11.
    const Case cases[] = {
        {"cluster at 0, not permitted", true, 0, {{0, true}, {3, true}, {4, false}, {5, false}}},
        {"cluster at 0, permitted", true, 1, {{0, true}, {4, true}, {5, true}}},
        {"no cluster at 0, not permitted", false, 0, {{0, true}, {1, true}, {2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentImage = ConfigImage{};
        if (c.zeroIsCluster)
            UseCluster(0);
        else
            UseFunction(0);
        UseFunction(4);
        UseCluster(8);
        RebuildFunctionRows();
        RLTeachReady = c.permitted;
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        d->FormActivate();
        for (const auto& [row, enabled] : c.rowsEnabled) {
            d->STG_FuncTab->setCurrentCell(row, 1);
            // Moving the current cell from code is not a click, so the handler that updates the
            // button is called by hand.
            d->STG_FuncTabClick(nullptr);
            EXPECT_EQ(d->BN_Teach->isEnabled(), enabled) << "row " << row;
        }
    }
    // With a file as the source the button keeps its state.
    CurrentDataPath.SourceKind = SOURCE_FILE;
    // Row 0 would enable the button if the source were a device. Starting from disabled shows that
    // the handler really left it alone.
    d->BN_Teach->setEnabled(false);
    d->STG_FuncTab->setCurrentCell(0, 1);
    d->STG_FuncTabClick(d->STG_FuncTab);
    EXPECT_FALSE(d->BN_Teach->isEnabled());
}

// The pages whose tabs are hidden (here Monitoring, Profibus and DeviceNet) cannot be reached:
// Ctrl+Tab and Ctrl+Shift+Tab, typed on the page control or in a field of a page, visit only the
// shown pages, as do the arrow keys on the tab row and clicks along it.
TEST_F(ManualWindow, HiddenPagesCannotBeReachedByKeyboardOrMouse)
{
    FamilyFlag10 = 1;  // the small model has no monitoring page
    DeviceTypeByte = 0x10;
    UseFunction(1);
    RebuildFunctionRows();
    d->FormActivate();
    d->show();
    QApplication::setActiveWindow(d);
    QTabWidget* tabs = d->PGC_ManualX;
    // In the lists of visited pages below these three are 1, 2 and 5; the gap from 2 to 5 is what
    // the keys have to jump over.
    const QList<int> shown = {MANUAL_PAGE_SINGLE, MANUAL_PAGE_TRACE, MANUAL_PAGE_ERRORBUF};
    // Goes over all the tabs, so a page that is shown by mistake fails here too and not just a
    // missing one.
    for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->isTabVisible(i), shown.contains(i)) << i;
    struct Way {
        const char* name;
        bool fromPage;  // typed in the page (a field's key goes up to the page control)
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QList<int> visited;
    };
    // Six steps over three pages make two full rounds, so the wrap at either end is passed twice.
    // Qt reports Shift+Tab as Key_Backtab, hence the different key code for going back.
    const Way ways[] = {
        {"Ctrl+Tab", false, Qt::Key_Tab, Qt::ControlModifier, {2, 5, 1, 2, 5, 1}},
        {"Ctrl+Shift+Tab", false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {5, 2, 1, 5, 2, 1}},
        {"Ctrl+Tab in a page", true, Qt::Key_Tab, Qt::ControlModifier, {2, 5, 1, 2, 5, 1}},
        {"Ctrl+Shift+Tab in a page",
         true,
         Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier,
         {5, 2, 1, 5, 2, 1}},
    };
    for (const Way& w : ways) {
        tabs->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QList<int> visited;
        for (int i = 0; i < w.visited.size(); ++i) {
            // The target is looked up again for each step, because the page in front changes with
            // every key.
            QWidget* target = w.fromPage ? tabs->currentWidget() : static_cast<QWidget*>(tabs);
            QTest::keyClick(target, w.key, w.mods);
            visited << tabs->currentIndex();
        }
        EXPECT_EQ(visited, w.visited) << w.name;
    }
    // The same keys typed on whichever control of a shown page has the focus, the grids of the
    // trace and error-buffer pages among them, change the page too.
    const QList<QWidget*> tried = ExpectPageKeysFromEveryControl(tabs);
    // Makes sure that the helper really tried the grids; if it had passed over them its success
    // would say nothing about them.
    for (QWidget* grid : {static_cast<QWidget*>(d->STG_Trc_FuncTab), static_cast<QWidget*>(d->STG_ErrorBuf)})
        EXPECT_TRUE(tried.contains(grid)) << grid->objectName().toStdString();
    // The arrow keys on the tab row.
    QTabBar* bar = tabs->tabBar();
    tabs->setCurrentIndex(MANUAL_PAGE_SINGLE);
    bar->setFocus();
    // From the first shown page two steps reach the last one, so the third step in each direction
    // pushes against the end of the row, where a hidden tab might otherwise be entered.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}) {
        QTest::keyClick(bar, key);
        EXPECT_TRUE(shown.contains(tabs->currentIndex())) << tabs->currentIndex();
    }
    // A click anywhere along the tab row lands on a shown page.
    for (int x = 1; x < bar->width(); x += 7) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
        EXPECT_TRUE(shown.contains(tabs->currentIndex())) << x;
    }
}

// The full model with a function list: Ctrl+Tab and Ctrl+Shift+Tab change the page from every
// control of its shown pages, the function grids and the error-buffer grid among them.
TEST_F(ManualWindow, PageKeysChangeThePageFromEveryControl)
{
    UseFunction(1);
    UseCluster(4);
    RebuildFunctionRows();
    d->FormActivate();
    d->show();
    QApplication::setActiveWindow(d);
    // The function grid sits on this page, so if the page were hidden the search for that grid
    // below would fail for the wrong reason.
    ASSERT_TRUE(d->PGC_ManualX->isTabVisible(MANUAL_PAGE_DATASET));
    const QList<QWidget*> tried = ExpectPageKeysFromEveryControl(d->PGC_ManualX);
    for (QWidget* grid : {static_cast<QWidget*>(d->STG_FuncTab), static_cast<QWidget*>(d->STG_Trc_FuncTab),
                          static_cast<QWidget*>(d->STG_ErrorBuf)})
        EXPECT_TRUE(tried.contains(grid)) << grid->objectName().toStdString();
}

TEST_F(ManualWindow, PageChangeByTheUserSelectsWhatTheMainLoopPolls)
{
    UseFunction(1);
    RebuildFunctionRows();
    DeviceTypeByte = 0x20;
    d->FormActivate();
    struct Case {
        int page;
        int pollPage;
    };
    // Starting from 5 (error buffer): the monitoring and trace pages keep the poll page.
    MainFlags.ManualPollPage = 5;
    // The cases build on each other and must stay in this order: the 1 expected for the data set
    // and trace pages is what the Profibus page left behind.
    const Case cases[] = {{MANUAL_PAGE_PROFIBUS, 1},
                          {MANUAL_PAGE_DATASET, 1},
                          {MANUAL_PAGE_TRACE, 1},
                          {MANUAL_PAGE_ERRORBUF, 3},
                          {MANUAL_PAGE_SINGLE, 0}};
    d->show();
    for (const Case& c : cases) {
        // Both requests are cleared before each click, so a 1 afterwards comes from this page
        // change. The error buffer is asked for only when its own page is opened.
        StatusRefreshRequest = 0;
        MainFlags.ErrorBufferRefresh = 0;
        // The tab is clicked in its middle, as a user would do it; the activation test shows that
        // a page set by the activation is treated differently.
        const QRect tab = d->PGC_ManualX->tabBar()->tabRect(c.page);
        QTest::mouseClick(d->PGC_ManualX->tabBar(), Qt::LeftButton, {}, tab.center());
        EXPECT_EQ(d->PGC_ManualX->currentIndex(), c.page);
        EXPECT_EQ(MainFlags.ManualPollPage, c.pollPage) << c.page;
        EXPECT_EQ(StatusRefreshRequest, 1);
        EXPECT_EQ(MainFlags.ErrorBufferRefresh, c.page == MANUAL_PAGE_ERRORBUF ? 1 : 0);
    }
    // The keyboard changes pages too.
    d->PGC_ManualX->tabBar()->setFocus();
    QTest::keyClick(d->PGC_ManualX->tabBar(), Qt::Key_Right);
    EXPECT_EQ(d->PGC_ManualX->currentIndex(), MANUAL_PAGE_TRACE);
    EXPECT_EQ(StatusRefreshRequest, 1);
    // The page that the activation chooses is no page change.
    StatusRefreshRequest = 0;
    MainFlags.ManualPollPage = 3;
    // The trace page is in front at this moment, so the activation really does change the index,
    // and still neither the refresh request nor the poll page may move.
    d->FormActivate();
    EXPECT_EQ(d->PGC_ManualX->currentIndex(), MANUAL_PAGE_DATASET);
    EXPECT_EQ(StatusRefreshRequest, 0);
    EXPECT_EQ(MainFlags.ManualPollPage, 3);
}

TEST_F(ManualWindow, KoResetHidesTheMarkAtOnceAndQueuesTheReset)
{
    d->FormActivate();
    // The flag and the panel are both put into the shown state, since the click has to reset the
    // two together.
    KoResetShown = 1;
    d->P_KO_Reset->setVisible(true);
    MessageQueue.Count = 2;
    d->BN_KO_Reset->click();
    // Checked straight after the click, with no device to answer: the mark goes away on the press
    // and not on a reply. The two pending messages are replaced by the reset.
    EXPECT_EQ(KoResetShown, 0);
    EXPECT_TRUE(d->P_KO_Reset->isHidden());
    ASSERT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0][4], MCMD_KO_RESET);
    EXPECT_EQ(MessageQueue.Slots[0][5], 0xFF);
}

}  // namespace
