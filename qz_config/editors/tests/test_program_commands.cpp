// The settings dialog's Start, Teach and Stop, the basic panel's R and L commands and the
// counter resets: the messages they queue, byte for byte, and what they store.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "main/MainState.h"

#include "MainLoopFixture.h"
#include "ProgramFixture.h"
#include "config/ui/FunctionGrid.h"
#include "run/RunService.h"
#include "ByteOrder.h"
#include "transfer/FunctionCommand.h"
#include "texts/ui/TRadioGroup.h"
#include "testsupport/ButtonKeys.h"
#include <QApplication>
#include <QLabel>
#include <QTabWidget>

namespace {

// Presses the command buttons and reads the resulting frames from MessageQueue, where they stay
// unless a main loop sends them. List gives the functions recognisable object angles, because the
// frames carry 0xFFFF as number and cannot be told apart by it. BasicPanel builds on this with a
// cluster at 0 and different values in the panel's R and L rows. One later test runs the real main
// loop against the simulated device, and the last ones call the handlers of the settings pages
// directly.
class DeviceCommands : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
    }
    // The listed functions, each with its number * 100 as object angle; a number in `clusters`
    // is the base of a cluster of four.
    void List(std::initializer_list<int> singles, std::initializer_list<int> clusters = {})
    {
        // Freed first, so that functions of the previous case are not listed again.
        for (auto& f : CurrentImage.Functions) f.Used = 0;
        auto use = [](int n, int32_t flags) {
            CurrentImage.Functions[n] = UsedRecord(CurrentImage);
            CurrentImage.Functions[n].Flags = flags;
            // The angle identifies the record in a frame: function 6 travels as 600.
            CurrentImage.Functions[n].ObjectAngle = n * 100;
        };
        for (int n : singles) use(n, 0);
        for (int base : clusters)
            for (int k = 0; k < 4; ++k) use(base + k, FLAG_CLUSTER_MEMBER | (k << 2));
        RebuildFunctionRows();
        Activate();
    }
    // The queued messages in the order the main loop sends them.
    std::vector<const uint8_t*> Sent() const
    {
        // The pointers lead into the queue's own slots, so they hold only until the queue changes;
        // call this again after another command.
        std::vector<const uint8_t*> out;
        // The highest used slot is sent first, so the loop runs downwards.
        for (int k = MessageQueue.Count - 1; k >= 0; --k) out.push_back(MessageQueue.Slots[k].bytes);
        return out;
    }
    static int32_t ObjectAngle(const uint8_t* m) { return qzplatform::GetI32(m + MCMD_OFS_OBJECT_ANGLE); }
};

// Selecting the first or last member of a cluster sends three frames, the selected member followed
// by the two middle ones: 7 gives 7, 5, 6. Selecting a middle member sends that one alone. The
// three frames of a cluster at 0 carry the extra bit 0x10, those of a cluster at 4 do not.
TEST_F(DeviceCommands, StartAndTeachByFunctionKind)
{
    struct Case {
        std::initializer_list<int> singles, clusters;
        int selected;
        std::initializer_list<int> sent;  // functions in sending order
        bool clusterAtZero;
    } cases[] = {
        {{0, 3}, {}, 0, {0}, false},       {{0, 3}, {}, 3, {3}, false},       {{}, {0}, 1, {1}, false},
        {{}, {0}, 2, {2}, false},          {{}, {0}, 3, {3, 1, 2}, true},     {{}, {0}, 0, {0, 1, 2}, true},
        {{}, {0, 4}, 4, {4, 5, 6}, false}, {{}, {0, 4}, 7, {7, 5, 6}, false},
    };
    for (const Case& c : cases) {
        for (const uint8_t sub : {MCMD_START, MCMD_TEACH}) {
            List(c.singles, c.clusters);
            SelectGridRow(program->STG_FuncTab, FunctionRowIndex[c.selected]);
            // Preset to -1, so that a Start can be seen to leave it alone while a Teach enters the
            // selected function.
            TeachResultTarget = -1;
            (sub == MCMD_START ? program->BN_Start : program->BN_Teach)->click();
            const auto sent = Sent();
            ASSERT_EQ(sent.size(), c.sent.size()) << c.selected;
            size_t k = 0;
            for (int n : c.sent) {
                const uint8_t* m = sent[k++];
                EXPECT_EQ(m[1], 0xBB);
                EXPECT_EQ(m[2], 0x02);
                EXPECT_EQ(m[3], 0x37);
                EXPECT_EQ(m[MCMD_OFS_SUBCOMMAND], sub);
                EXPECT_EQ(qzplatform::GetU16(m + MCMD_OFS_NUMBER), 0xFFFF);
                EXPECT_EQ(ObjectAngle(m), n * 100) << "selected " << c.selected;
                // The expected byte is the low part of the stored flags, with the mark added for
                // the frame.
                const uint8_t flags = uint8_t(CurrentImage.Functions[n].Flags) | (c.clusterAtZero ? 0x10 : 0);
                EXPECT_EQ(m[MCMD_OFS_FLAGS], flags) << "selected " << c.selected << " function " << n;
            }
            EXPECT_EQ(TeachResultTarget, sub == MCMD_TEACH ? c.selected : -1);
            // The wire mark stays on the wire.
            for (int n = 0; n < 8; ++n) EXPECT_EQ(CurrentImage.Functions[n].Flags & 0x10, 0);
        }
    }
}

TEST_F(DeviceCommands, StopReplacesAThreeMessageStart)
{
    List({}, {0});
    SelectGridRow(program->STG_FuncTab, 0);
    program->BN_Start->click();
    ASSERT_EQ(MessageQueue.Count, 3);
    // Stop drops the three waiting start frames instead of queuing behind them, so the device gets
    // no start after the stop.
    program->BN_Stop->click();
    ASSERT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0].bytes[MCMD_OFS_SUBCOMMAND], MCMD_STOP);
    EXPECT_EQ(qzplatform::GetU16(MessageQueue.Slots[0].bytes + MCMD_OFS_NUMBER), 0xFFFF);
}

TEST_F(DeviceCommands, NoSelectedFunctionNoMessage)
{
    List({0, 1});
    SelectGridRow(program->STG_FuncTab, -1);
    // The handlers are called directly, so the result does not depend on whether the buttons are
    // enabled.
    program->BN_StartClick();
    program->BN_TeachClick();
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(TeachResultTarget, -1);
}

// Start, Teach and the setup page's test scan move the scanner: no key with a modifier and no key
// held down when the focus came presses them, and Enter in the function list never starts or teaches, whichever of them had
// the focus before (the dialog's default button follows the focus).
TEST_F(DeviceCommands, StartAndTeachTakeOnlyAPlainPress)
{
    List({0, 3});
    SelectGridRow(program->STG_FuncTab, 0);
    // Keys and focus need a shown and active window, and the page with the buttons must be the
    // current one.
    program->show();
    QApplication::setActiveWindow(program.get());
    program->PGC_Settings->setCurrentIndex(0);
    const auto sent = [] { return MessageQueue.Count; };
    // Emptying the whole queue lets the next key press be judged by the count alone.
    const auto clear = [] { MessageQueue = TMessageQueue{}; };
    ExpectOnlyPlainPresses({program->BN_Start, program->BN_Teach}, sent, clear);
    // The test scan of the setup page as well.
    CurrentImage.Header.SetupFlag = 1;
    CurrentImage.Header.VertDistance = 5000;
    CurrentImage.Header.RefAngle90 = 9000;
    Activate();
    program->PGC_Settings->setCurrentIndex(PAGE_SETUP);
    ExpectOnlyPlainPresses({program->BN_TestScan}, sent, clear);
    program->PGC_Settings->setCurrentIndex(0);
    // The null entry is the run in which no button had the focus before. The cast gives the list a
    // single element type.
    for (QPushButton* b : {program->BN_Start, program->BN_Teach, static_cast<QPushButton*>(nullptr)}) {
        if (b) b->setFocus();
        program->STG_FuncTab->setFocus();
        // Qt has separate key codes for the main Return key and the Enter key of the number pad.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(program->STG_FuncTab, key);
        // Other frames would be accepted here; the check concerns starts and teaches alone.
        for (const uint8_t* m : Sent()) {
            EXPECT_NE(m[MCMD_OFS_SUBCOMMAND], MCMD_START) << (b ? b->objectName().toStdString() : "no button");
            EXPECT_NE(m[MCMD_OFS_SUBCOMMAND], MCMD_TEACH) << (b ? b->objectName().toStdString() : "no button");
        }
        clear();
    }
}

// Puts the dialog into the state with the basic panel: FamilyFlag10 set and a cluster in records 0
// to 3. The fields without X belong to the R row, those with X to the L row, and their values
// differ so that a mix-up shows.
class BasicPanel : public DeviceCommands {
protected:
    void SetUp() override
    {
        DeviceCommands::SetUp();
        FamilyFlag10 = 1;
        for (auto& f : CurrentImage.Functions) f.Used = 0;
        CurrentImage.Functions[0] = UsedRecord(CurrentImage);
        CurrentImage.Functions[0].Flags = FLAG_CLUSTER_MEMBER;
        for (int n = 1; n < 4; ++n) {
            CurrentImage.Functions[n] = UsedRecord(CurrentImage);
            CurrentImage.Functions[n].Flags = FLAG_CLUSTER_MEMBER | (n << 2);
            // Counters 1001 to 1003 differ from the 17 and 23 of the panel, which tells stored
            // values from panel values.
            CurrentImage.Functions[n].Counter = 1000 + n;
        }
        RebuildFunctionRows();
        RLTeachReady = 1;
        Activate();
        d = program.get();
        // The panel is filled after Activate, which loads it from the records and would overwrite
        // these values.
        d->CB_TS_Mode->setCurrentIndex(1);
        d->EB_TS_ObjectAngle->SetValue(12.34);
        d->EB_TS_Angle->SetValue(1.15);
        d->EB_TS_Tolerance->SetValue(2.5);
        d->CB_TS_Intensity->setCurrentIndex(0);
        d->EB_TS_Counter->SetValue(17);
        d->EB_TS_AlarmCounter->SetValue(50);
        d->EB_TS_ObjectAngleX->SetValue(-20);
        d->EB_TS_AngleX->SetValue(270);
        d->EB_TS_ToleranceX->SetValue(3);
        d->CB_TS_IntensityX->setCurrentIndex(3);
        d->EB_TS_CounterX->SetValue(23);
        d->EB_TS_AlarmCounterX->SetValue(60);
    }
    void SetRlMode(bool on)
    {
        d->CHB_TS_RL_Mode->setChecked(on);
        // setChecked from code emits no click, so the handler has to be called by hand.
        d->CHB_TS_RL_ModeClick();
    }
    // Borrowed from program, which owns the dialog; valid as long as program is not replaced.
    TDlg_Program* d = nullptr;
};

// The R row goes into records 0 and 1 and the L row into record 2, while record 3 becomes a byte
// copy of record 0, flags included. Angles are stored in hundredths: 12.34 becomes 1234 and -20
// becomes -2000.
TEST_F(BasicPanel, StartInRlModeStoresTheClusterAndSendsThreeMessages)
{
    SetRlMode(true);
    d->RBG_TS_AlarmOut->setItemIndex(1);
    d->BN_Start->click();
    const FunctionRecord* f = CurrentImage.Functions;
    EXPECT_EQ(f[0].Flags, 2);
    EXPECT_EQ(f[1].Flags, 6);
    EXPECT_EQ(f[2].Flags, 10);
    EXPECT_EQ(f[3].Flags, 2);
    FunctionRecord copy = f[3];
    EXPECT_EQ(std::memcmp(&copy, &f[0], sizeof copy), 0);
    EXPECT_EQ(f[0].ObjectAngle, 1234);
    EXPECT_EQ(f[0].TeachAngle, 115);
    EXPECT_EQ(f[0].Counter, 17);
    EXPECT_EQ(f[0].Mode, 1);
    // The second item of the alarm output group is stored as 5, not as its index.
    EXPECT_EQ(f[0].Out3Funktion, 5);
    EXPECT_EQ(f[2].ObjectAngle, -2000);
    EXPECT_EQ(f[2].TeachAngle, 27000);
    EXPECT_EQ(f[2].Counter, 23);
    EXPECT_EQ(f[2].AlarmCounter, 60);
    EXPECT_EQ(f[2].Intensity, 3);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The frames carry the stored flags 2, 6 and 10 with 0x10 added: 0x12, 0x16 and 0x1A.
    const uint8_t flags[3] = {0x12, 0x16, 0x1A};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sent[size_t(k)][MCMD_OFS_FLAGS], flags[k]);
        EXPECT_EQ(sent[size_t(k)][MCMD_OFS_SUBCOMMAND], MCMD_START);
        EXPECT_EQ(qzplatform::GetU16(sent[size_t(k)] + MCMD_OFS_NUMBER), 0xFFFF);
    }
    TeachResultTarget = -1;
    d->BN_Teach->click();
    EXPECT_EQ(TeachResultTarget, 0);
    // The start frames were still queued; finding just teaches shows that the new command replaced
    // them.
    for (const uint8_t* m : Sent()) EXPECT_EQ(m[MCMD_OFS_SUBCOMMAND], MCMD_TEACH);
}

// The starts in R/L mode store the panel into records 0 to 3 to send them (the R row into the
// base, whose own values differ here): no edit, so closing asks nothing; a changed row still asks.
TEST_F(BasicPanel, StartsInRlModeAreNoEdit)
{
    Activate();  // the panel as loaded, without the fixture's values
    // Activating again loads the panel from the records, and the cluster at 0 switches the R/L
    // mode on.
    ASSERT_TRUE(d->CHB_TS_RL_Mode->isChecked());
    for (QPushButton* start : {d->BN_Start, d->BN_Start_R, d->BN_Start_L}) {
        start->click();
        prompts.Clear();
        EXPECT_TRUE(d->FormCloseQuery(1)) << start->objectName().toStdString();
        EXPECT_TRUE(prompts.shown.empty()) << start->objectName().toStdString();
    }
    // A real change has to survive the start: storing the panel for sending must not make the edit
    // look saved.
    d->EB_TS_ToleranceX->SetValue(d->EB_TS_ToleranceX->GetValue() + 1);
    d->BN_Start->click();
    prompts.Clear();
    // Cancel answers the question on closing, so the close query returns false and the dialog
    // stays open.
    prompts.Answer(MsgResult::Cancel);
    EXPECT_FALSE(d->FormCloseQuery(1));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, DiskText(250, false));
}

// Without the R/L mode the cluster flags of record 0 are cleared, its single frame goes out with
// flags 0 and without the 0x10 mark, and record 1 stays byte for byte as it was.
TEST_F(BasicPanel, StartInSingleModeStoresFunctionZeroOnly)
{
    SetRlMode(false);
    const FunctionRecord before1 = CurrentImage.Functions[1];
    d->BN_Teach->click();
    EXPECT_EQ(CurrentImage.Functions[0].Flags, 0);
    EXPECT_EQ(std::memcmp(&before1, &CurrentImage.Functions[1], sizeof before1), 0);
    ASSERT_EQ(MessageQueue.Count, 1);
    EXPECT_EQ(MessageQueue.Slots[0].bytes[MCMD_OFS_FLAGS], 0);
    EXPECT_EQ(MessageQueue.Slots[0].bytes[MCMD_OFS_SUBCOMMAND], MCMD_TEACH);
    EXPECT_EQ(TeachResultTarget, 0);
}

// The R and L rows' Start and Teach move the scanner: only a plain press presses them, and Enter
// in a field of their rows never does.
TEST_F(BasicPanel, RowButtonsTakeOnlyAPlainPress)
{
    SetRlMode(true);
    d->show();
    QApplication::setActiveWindow(d);
    d->PGC_Settings->setCurrentIndex(0);
    const auto sent = [] { return MessageQueue.Count; };
    const auto clear = [] { MessageQueue = TMessageQueue{}; };
    ExpectOnlyPlainPresses({d->BN_Start_R, d->BN_Teach_R, d->BN_Start_L, d->BN_Teach_L}, sent, clear);
    for (QPushButton* b : {d->BN_Start_R, d->BN_Teach_R, d->BN_Start_L, d->BN_Teach_L}) {
        // The button gets the focus first, so that it could have become the default button that
        // Enter in a field presses.
        b->setFocus();
        for (QWidget* field : {static_cast<QWidget*>(d->EB_TS_ObjectAngle), static_cast<QWidget*>(d->EB_TS_AngleX)}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
        }
        EXPECT_EQ(MessageQueue.Count, 0) << b->objectName().toStdString();
        clear();
    }
}

TEST_F(BasicPanel, StartAndTeachOfOneRow)
{
    SetRlMode(true);
    // Stray bits in the old flags show that a row start replaces the whole value instead of adding
    // to it.
    CurrentImage.Functions[0].Flags = 0x23;
    const FunctionRecord before2 = CurrentImage.Functions[2];
    d->RBG_TS_AlarmOut->setItemIndex(0);
    d->BN_Start_R->click();
    // A single row start keeps the 0x10 mark in the record too, unlike a start of the whole panel,
    // which stores 6 and adds the mark in the frame.
    EXPECT_EQ(CurrentImage.Functions[0].Flags, 0x16);
    EXPECT_EQ(std::memcmp(&before2, &CurrentImage.Functions[2], sizeof before2), 0);
    ASSERT_EQ(MessageQueue.Count, 1);
    const uint8_t* m = MessageQueue.Slots[0].bytes;
    EXPECT_EQ(m[MCMD_OFS_FLAGS], 0x16);
    EXPECT_EQ(ObjectAngle(m), 1234);
    EXPECT_EQ(m[MCMD_OFS_INTENSITY], 0);  // "Ultra low"
    // Byte 46 carries the alarm output: 0 for the first item and, further down, 5 for the second.
    EXPECT_EQ(m[46], 0);
    EXPECT_EQ(qzplatform::GetU16(m + MCMD_OFS_NUMBER), 0xFFFF);

    // Start L right after: only its frame is left; the L row's counter cleared on the panel.
    d->RBG_TS_AlarmOut->setItemIndex(1);
    d->BN_ClearX->click();
    // Clearing acts on the panel: the record keeps its 1002 at the click, and the frame of the
    // following start carries 0.
    EXPECT_EQ(CurrentImage.Functions[2].Counter, before2.Counter);
    d->BN_Start_L->click();
    ASSERT_EQ(MessageQueue.Count, 1);
    m = MessageQueue.Slots[0].bytes;
    EXPECT_EQ(m[MCMD_OFS_FLAGS], 0x1A);
    // The L row has list index 3 selected and the frame carries 1, so the message uses a code and
    // not the index.
    EXPECT_EQ(m[MCMD_OFS_INTENSITY], 1);  // "High"
    EXPECT_EQ(m[46], 5);
    EXPECT_EQ(qzplatform::GetI32(m + 36), 0);
    EXPECT_EQ(CurrentImage.Functions[2].Flags, 0x1A);
    EXPECT_EQ(CurrentImage.Functions[0].Flags, 0x16);

    d->BN_Teach_R->click();
    // A row's teach enters 0x4001 for R or 0x4002 for L instead of a function number; a teach of
    // the whole panel enters 0.
    EXPECT_EQ(TeachResultTarget, 0x4001);
    EXPECT_EQ(MessageQueue.Slots[0].bytes[MCMD_OFS_SUBCOMMAND], MCMD_TEACH);
    d->BN_Teach_L->click();
    EXPECT_EQ(TeachResultTarget, 0x4002);
    d->BN_Clear->click();
    EXPECT_EQ(d->EB_TS_Counter->GetValue(), 0.0);
}

TEST_F(DeviceCommands, ClearCountersZeroesEveryRecordAndKeepsTheSelection)
{
    List({0, 5, 9});
    CurrentImage.Functions[5].Counter = 77;
    // An unused record is cleared as well, though it has no row in the list.
    CurrentImage.Functions[300].Counter = 12;  // unused
    RebuildFunctionRows();
    SelectGridRow(program->STG_FuncTab, 1);
    // The command works on the image, so it must be enabled for a file too, and it queues nothing.
    CurrentDataPath.SourceKind = SOURCE_FILE;
    EnableListButtons(program.get());
    ASSERT_TRUE(program->BN_ClearCounters->isEnabled());
    program->BN_ClearCounters->click();
    for (const FunctionRecord& f : CurrentImage.Functions) ASSERT_EQ(f.Counter, 0);
    // Row 1 holds function 5, and it must still be selected after the counters are cleared.
    EXPECT_EQ(SelectedFunctionNumber(program.get()), 5);
    EXPECT_EQ(MessageQueue.Count, 0);
}

// A teach through the whole program: the main loop sends it to the simulated device, and the
// measured angle lands in the function's record and its row of the list.
using TeachThroughTheMainLoop = MainLoopFixture;

TEST_F(TeachThroughTheMainLoop, MeasuredAngleLandsInTheRecord)
{
    model->Locked([](qzsim::DeviceModel& m) {
        m.Extension<qzsim::RunService>()->toolAngle() = 4567;
        // The result comes after a number of polls, so the main loop has to keep asking and a
        // single turn is not enough.
        m.Extension<qzsim::RunService>()->pollsUntilResult() = 2;
    });
    FamilyFlag10 = 0;
    SetImageDefaults();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    for (int n : {3, 8}) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
    RebuildFunctionRows();
    Dlg_Program->FormActivate();
    Dlg_Program->KeepUnbuiltCommandsDisabled();
    SelectGridRow(Dlg_Program->STG_FuncTab, FunctionRowIndex[8]);
    ASSERT_TRUE(Dlg_Program->BN_Teach->isEnabled());
    Dlg_Program->BN_Teach->click();
    bool done = false;
    // The loop gives up after 1500 turns, which with the pauses of 2 ms means at least three
    // seconds. TeachResultTarget back at -1 is the sign that the result has been taken over.
    for (int i = 0; i < 1500 && !done; ++i) {
        Frm_Main->Timer1Timer();
        done = TeachResultTarget == -1;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(CurrentImage.Functions[8].ObjectAngle, 4567);
    // Function 3 is listed too, so an angle written into the wrong record would show.
    EXPECT_NE(CurrentImage.Functions[3].ObjectAngle, 4567);
    // The cells are joined, so the check does not depend on the column of the angle; 4567
    // hundredths appear as 45.67.
    QString row;
    for (int c = 0; c < Dlg_Program->STG_FuncTab->columnCount(); ++c)
        row += Dlg_Program->STG_FuncTab->item(FunctionRowIndex[8], c)->text() + "|";
    EXPECT_TRUE(row.contains("45.67")) << row.toStdString();
    model->Locked([](qzsim::DeviceModel& m) {
        const auto& got = m.Extension<qzsim::RunService>()->received();
        // One received command shows that the teach was not sent again while the result was
        // awaited.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][0], MCMD_TEACH);
    });
}

}  // namespace

namespace {

using PageHandlers = ProgramFixture;

// The setup page needs the setup flag and a clear FamilyFlag10: index 5 shows it in one case and
// hides it once the family flag is set. Index 3 locks the direction and forces it to the second
// item.
TEST_F(PageHandlers, ScannerChoice)
{
    struct Case {
        int index, setupFlag, family10;
        const char* label;  // "" the item's own text
        int unit;
        bool rotEnabled, setupTab;
    } cases[] = {
        {0, 0, 0, "TYPE_0*", 204, true, false}, {3, 0, 0, "", 205, false, false},
        {5, 1, 0, "", 205, true, true},         {5, 1, 1, "", 205, true, false},
        {5, 0, 0, "", 204, true, false},        {10, 1, 0, "", 205, true, true},  // a user set: not linear
    };
    for (const Case& c : cases) {
        FamilyFlag10 = c.family10;
        CurrentImage.Header.SetupFlag = c.setupFlag;
        Activate();
        // The direction starts at the first item, so that a forced change to the second can be
        // seen.
        program->RBG_GS_RotDir->setItemIndex(0);
        program->CB_GS_Scanner->setCurrentIndex(c.index);
        program->CB_GS_ScannerChange();
        const QString label = *c.label ? QString::fromLatin1(c.label) : program->CB_GS_Scanner->currentText();
        EXPECT_EQ(program->L_TS_Scanner->text(), label) << c.index;
        EXPECT_EQ(program->L_ScanUnit->text(), Disk(int16_t(c.unit))) << c.index;
        EXPECT_EQ(program->RBG_GS_RotDir->isEnabled(), c.rotEnabled) << c.index;
        EXPECT_EQ(program->RBG_GS_RotDir->itemIndex(), c.rotEnabled ? 0 : 1) << c.index;
        EXPECT_EQ(program->PGC_Settings->isTabVisible(PAGE_SETUP), c.setupTab) << c.index;
    }
}

TEST_F(PageHandlers, DefaultModeAndReturnMode)
{
    Activate();
    program->CB_DS_BackMode->setCurrentIndex(4);
    for (int mode = 0; mode < 7; ++mode) {
        program->CB_DS_Mode->setCurrentIndex(mode);
        program->CB_DS_ModeChange();
        // The return mode can be chosen for modes 0, 1 and 4; for the others the list and its
        // label are disabled.
        const bool back = mode == 0 || mode == 1 || mode == 4;
        EXPECT_EQ(program->CB_DS_BackMode->isEnabled(), back) << mode;
        EXPECT_EQ(program->L_DS_BackMode->isEnabled(), back) << mode;
        EXPECT_TRUE(program->EB_DS_BackAngle->isEnabled()) << mode;  // return to an angle stays chosen
    }
    // -1 is a list without a selection, which disables the angle just as the modes 0 to 3 do.
    for (int back = -1; back < 5; ++back) {
        program->CB_DS_BackMode->setCurrentIndex(back);
        program->CB_DS_BackModeChange();
        EXPECT_EQ(program->EB_DS_BackAngle->isEnabled(), back == 4) << back;
    }
}

TEST_F(PageHandlers, StationNameIsWindows1252)
{
    DeviceTypeByte = 0x24;
    // The literal is split because a hex escape takes in all hex digits that follow, and the f of
    // the name would become part of it.
    std::strcpy(ProfinetStationName, "Pr\x80"
                                     "fstand");
    Activate();
    program->RBG_FieldbusClick();
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this name
    // tells the two conversions apart.
    EXPECT_EQ(program->L_PN_NameOfStation->text(), QString::fromUtf8("Pr€fstand"));
    // The name is a global, emptied here so that it does not reach later tests.
    ProfinetStationName[0] = 0;
}

}  // namespace
