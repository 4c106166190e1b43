// The settings dialog's commands on the function list: Change (button and double click), Delete,
// New R/L, and the Teach rule of the selected row.
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <initializer_list>

#include "ProgramFixture.h"
#include "config/ui/FunctionGrid.h"
#include "main/MainState.h"
#include "main/StatusHub.h"

namespace {

class ListCommands : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        functionEditor = std::make_unique<QDialog>();
        clusterEditor = std::make_unique<QDialog>();
        ProgramDialogServices.FunctionEditor = functionEditor.get();
        ProgramDialogServices.ShowFunctionEditor = [this] { return Run(*functionEditor, false); };
        ProgramDialogServices.ClusterEditor = clusterEditor.get();
        ProgramDialogServices.ShowClusterEditor = [this] { return Run(*clusterEditor, true); };
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        RLTeachReady = 0;
    }
    void TearDown() override
    {
        // The services are emptied before the editors are destroyed, so that no pointer to a
        // deleted dialog is left in them when the base class tears down.
        ProgramDialogServices = TProgramDialogServices{};
        functionEditor.reset();
        clusterEditor.reset();
        ProgramFixture::TearDown();
    }

    // The listed functions; a number in `clusters` is the base of a cluster of four.
    void List(std::initializer_list<int> singles, std::initializer_list<int> clusters = {})
    {
        // Clearing Used leaves the other fields alone, so the flags of a freed record survive into
        // the next case.
        for (auto& f : CurrentImage.Functions) f.Used = 0;
        for (int n : singles) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
        for (int base : clusters)
            for (int k = 0; k < 4; ++k) {
                CurrentImage.Functions[base + k] = UsedRecord(CurrentImage);
                // The position in the cluster sits above the member flag: k << 2 adds 0, 4, 8 and
                // 12 for the four records.
                CurrentImage.Functions[base + k].Flags = FLAG_CLUSTER_MEMBER | (k << 2);
            }
        RebuildFunctionRows();
        SavedImage = CurrentImage;
        Activate();
        program->KeepUnbuiltCommandsDisabled();
    }
    // The function must be listed, because FunctionRowIndex holds a row only for listed numbers.
    void Select(int function) { SelectGridRow(program->STG_FuncTab, FunctionRowIndex[function]); }

    // A stand-in editor: records what it was handed, then stores `storeAt` (or nothing).
    int Run(QDialog& editor, bool cluster)
    {
        opened = cluster ? 'C' : 'F';
        // Number and buffer are taken before the store below, which overwrites EditFunctionNumber.
        handedNumber = EditFunctionNumber;
        std::memcpy(handed, EditBuffer, sizeof handed);
        // A negative storeAt plays a cancelled editor: the records, the number and the stored flag
        // stay as they were.
        if (storeAt >= 0) {
            const int count = cluster ? 4 : 1;
            for (int k = 0; k < count; ++k) {
                CurrentImage.Functions[storeAt + k] = EditBuffer[k];
                CurrentImage.Functions[storeAt + k].Used = 1;
                if (cluster) CurrentImage.Functions[storeAt + k].Flags = FLAG_CLUSTER_MEMBER | (k << 2);
            }
            RebuildFunctionRows();
            EditFunctionNumber = storeAt;
            EditorStoredFlag = 1;
        }
        // The timer is set before exec, which does not return until the dialog is closed. The
        // editor rejects even after a store, so the caller has to learn of the store from
        // EditorStoredFlag and not from the result.
        QTimer::singleShot(0, &editor, [&editor] { editor.reject(); });
        return editor.exec();
    }
    int SelectedFunction() const { return SelectedFunctionNumber(program.get()); }

    std::unique_ptr<QDialog> functionEditor, clusterEditor;
    char opened = 0;
    int storeAt = -1;
    // -1 is a real value here, handed over for a new function, so -2 marks that no editor has run.
    int32_t handedNumber = -2;
    FunctionRecord handed[4]{};
};

// The row after the deleted one is selected, or the one before it if the last was deleted. A
// cluster goes as a whole: with 0, 4 to 7 and 10 listed, deleting 6 frees 4 to 7 and selects 10.
// An emptied list has no selection and disables Delete and Change.
TEST_F(ListCommands, DeleteSelectsTheNeighbour)
{
    struct Case {
        std::initializer_list<int> singles, clusters;
        int selected;
        std::initializer_list<int> freed;
        int expected;  // selected afterwards, -1 none
    } cases[] = {
        {{0, 1, 2}, {}, 1, {1}, 2},     {{0, 1, 2}, {}, 2, {2}, 1},          {{0, 1, 2}, {}, 0, {0}, 1},
        {{7}, {}, 7, {7}, -1},          {{0, 10}, {4}, 6, {4, 5, 6, 7}, 10}, {{0}, {4}, 5, {4, 5, 6, 7}, 0},
        {{}, {0}, 2, {0, 1, 2, 3}, -1},
    };
    for (const Case& c : cases) {
        List(c.singles, c.clusters);
        Select(c.selected);
        program->BN_Delete->click();
        for (int n : c.freed) EXPECT_EQ(CurrentImage.Functions[n].Used, 0) << n;
        EXPECT_EQ(SelectedFunction(), c.expected) << "deleting " << c.selected;
        EXPECT_EQ(program->BN_Delete->isEnabled(), !FunctionRows.empty());
        EXPECT_EQ(program->BN_Change->isEnabled(), !FunctionRows.empty());
    }
}

TEST_F(ListCommands, DeleteOfAnIncompleteClusterSelectsAListedRow)
{
    List({0, 10}, {4});
    CurrentImage.Functions[6].Used = 0;  // a cluster whose left member is missing
    RebuildFunctionRows();
    // The grid still shows the old six rows and must be filled again before a row is chosen by the
    // new index.
    FillFunctionGrid(program->STG_FuncTab);
    Select(7);
    program->BN_Delete->click();
    // The rows were 0, 4, 5, 7 and 10. The cluster took up three of them, so a deletion that
    // reckons with four would miss the neighbour.
    EXPECT_EQ(FunctionRows.size(), 2u);
    EXPECT_EQ(SelectedFunction(), 10);
}

// The freed record keeps its contents, and a link from another function to it stays too. Nothing
// is queued for the device and no question is asked.
TEST_F(ListCommands, DeleteClearsOnlyTheUsedWord)
{
    List({0, 1, 2});
    CurrentImage.Functions[0].NextFunction = 2;
    CurrentImage.Functions[2].Tolerance = 4321;
    Select(2);
    program->BN_Delete->click();
    EXPECT_EQ(CurrentImage.Functions[0].NextFunction, 2);
    EXPECT_EQ(CurrentImage.Functions[2].Tolerance, 4321);
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ListCommands, NoSelectionNoCommand)
{
    List({0, 1, 2});
    // Row -1 removes the selection; both commands must then leave the list and the editors alone.
    SelectGridRow(program->STG_FuncTab, -1);
    program->BN_Delete->click();
    program->BN_Change->click();
    EXPECT_EQ(FunctionRows.size(), 3u);
    EXPECT_EQ(opened, 0);
}

TEST_F(ListCommands, ChangeOfASingleFunctionStoredUnderAnotherNumber)
{
    List({0, 10, 20});
    Select(10);
    storeAt = 11;
    program->BN_Change->click();
    EXPECT_EQ(opened, 'F');
    EXPECT_EQ(handedNumber, 10);
    EXPECT_EQ(std::memcmp(&handed[0], &CurrentImage.Functions[10], sizeof handed[0]), 0);
    // Storing under 11 adds a function: 10 stays listed and the selection moves to the new number.
    EXPECT_NE(FunctionRowIndex[10], -1);
    EXPECT_EQ(SelectedFunction(), 11);
    EXPECT_EQ(ActiveStatusBar, program->StatusBar1);
}

// Any member leads to the base: selecting 5 hands over number 4 and the four records 4 to 7, and
// afterwards the base is selected.
TEST_F(ListCommands, ChangeOfAClusterMemberOpensTheWholeCluster)
{
    List({0}, {4});
    Select(5);
    storeAt = 4;
    program->BN_Change->click();
    EXPECT_EQ(opened, 'C');
    EXPECT_EQ(handedNumber, 4);
    // The store has already written the buffer back, with the same flags and Used at 1, so the
    // comparison holds for the stored records too.
    EXPECT_EQ(std::memcmp(handed, &CurrentImage.Functions[4], sizeof handed), 0);
    EXPECT_EQ(SelectedFunction(), 4);
}

TEST_F(ListCommands, CancelledChangeLeavesTheList)
{
    List({0, 10, 20});
    Select(20);
    program->STG_FuncTab->setRowCount(program->STG_FuncTab->rowCount());
    program->BN_Change->click();
    EXPECT_EQ(opened, 'F');
    EXPECT_EQ(SelectedFunction(), 20);
    EXPECT_EQ(ActiveStatusBar, program->StatusBar1);
}

TEST_F(ListCommands, DoubleClickChangesTheRowAndIsNothingOnAnEmptyList)
{
    List({3});
    QTableWidget* grid = program->STG_FuncTab;
    // The signal is emitted directly, so no mouse position and no visible grid are needed.
    emit grid->cellDoubleClicked(0, 2);
    EXPECT_EQ(opened, 'F');
    opened = 0;
    List({});
    // Row 0 is signalled although no function stands behind it, and no editor may open.
    emit grid->cellDoubleClicked(0, 2);
    EXPECT_EQ(opened, 0);
}

TEST_F(ListCommands, ClusterRowsWaitForTheClusterEditor)
{
    // Removed before List, which applies the hold on commands without an editor.
    ProgramDialogServices.ShowClusterEditor = nullptr;
    List({0}, {4});
    program->KeepUnbuiltCommandsDisabled();
    EXPECT_FALSE(program->BN_New_RL->isEnabled());
    // Choosing rows with the keyboard: Change follows the row.
    QTableWidget* grid = program->STG_FuncTab;
    grid->setFocus();
    Select(0);
    EXPECT_TRUE(program->BN_Change->isEnabled());
    // Function 0 is in row 0 and the cluster in rows 1 to 4, so one step down lands on function 4.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(SelectedFunction(), 4);
    EXPECT_FALSE(program->BN_Change->isEnabled());
    // The handler is called directly, past the disabled button, to show that it refuses by itself.
    program->BN_ChangeClick();
    EXPECT_EQ(opened, 0);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_TRUE(program->BN_Change->isEnabled());
}

// The question comes when one of functions 0 to 3 is in use without a used cluster at 0. Answering
// No keeps the editor closed, and without the question it opens at once.
TEST_F(ListCommands, NewClusterQuestionByTheFirstFourFunctions)
{
    struct Case {
        std::initializer_list<int> singles, clusters;
        int32_t flags0;  // flags of record 0 when it is unused
        bool asked;
    } cases[] = {
        {{}, {0}, 0, false},   // function 0 a used cluster
        {{0}, {}, 0, true},    // function 0 a single function
        {{3}, {}, 0, true},    // only function 3
        {{10}, {}, 0, false},  // none of 0 to 3
        {{1}, {}, 2, true},    // a deleted cluster at 0
    };
    for (const Case& c : cases) {
        List(c.singles, c.clusters);
        // Record 0 is unused but still carries the cluster flag; the flag alone must not pass for
        // an existing cluster.
        if (c.flags0) CurrentImage.Functions[0].Flags = c.flags0;
        prompts.Clear();
        prompts.Answer(MsgResult::No);
        opened = 0;
        program->BN_New_RL->click();
        ASSERT_EQ(prompts.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompts.shown[0].text, StatText(30));
            EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
            EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNo);
        }
        EXPECT_EQ(opened, c.asked ? 0 : 'C');
        EXPECT_EQ(EditFunctionNumber, -1);
    }
}

// A new cluster is handed over as number -1 with the default angle in its four records, negated in
// the third. Stored at 0 it can be taught at once; stored at 8 behind a first cluster it needs
// RLTeachReady.
TEST_F(ListCommands, NewClusterRecordsAndTheTeachRule)
{
    CurrentImage.Header.DefaultAngle = 27000;
    struct Case {
        std::initializer_list<int> clusters;
        int storeAt, ready;
        bool teach;
    } cases[] = {{{}, 0, 0, true}, {{0}, 8, 0, false}, {{0}, 8, 1, true}};
    for (const Case& c : cases) {
        List({}, c.clusters);
        RLTeachReady = c.ready;
        storeAt = c.storeAt;
        prompts.Answer(MsgResult::Yes);
        program->BN_New_RL->click();
        ASSERT_EQ(opened, 'C');
        EXPECT_EQ(handedNumber, -1);
        EXPECT_EQ(handed[0].TeachAngle, 27000);
        EXPECT_EQ(handed[1].TeachAngle, 27000);
        EXPECT_EQ(handed[2].TeachAngle, -27000);
        EXPECT_EQ(handed[3].TeachAngle, 27000);
        EXPECT_EQ(handed[0].Used, 0);
        EXPECT_EQ(SelectedFunction(), c.storeAt);
        EXPECT_EQ(EditFunctionNumber, c.storeAt);
        EXPECT_EQ(program->BN_Teach->isEnabled(), c.teach) << c.storeAt << " ready " << c.ready;
    }
}

TEST_F(ListCommands, CancelledNewClusterChangesNothing)
{
    List({0, 1});
    // Functions 0 and 1 are single, so the question is asked and needs a Yes before the editor
    // opens.
    prompts.Answer(MsgResult::Yes);
    const int before = program->STG_FuncTab->currentRow();
    program->BN_New_RL->click();
    EXPECT_EQ(opened, 'C');
    EXPECT_EQ(FunctionRows.size(), 2u);
    EXPECT_EQ(program->STG_FuncTab->currentRow(), before);
    EXPECT_EQ(EditFunctionNumber, -1);
}

// With a cluster at 0, its own rows can be taught and the rows behind it need RLTeachReady.
// Without one, single functions can be taught, and cluster rows cannot even when ready.
TEST_F(ListCommands, TeachRuleOfTheSelectedRow)
{
    struct Case {
        int source, ready;
        std::initializer_list<int> singles, clusters;
        int selected;
        bool teach;
    } cases[] = {
        {SOURCE_DEVICE, 0, {}, {0, 4}, 5, false},  // cluster 4..7, first cluster, not ready
        {SOURCE_DEVICE, 1, {}, {0, 4}, 5, true},  {SOURCE_DEVICE, 1, {0}, {4}, 6, false},  // function 0 no cluster
        {SOURCE_DEVICE, 0, {}, {0}, 2, true},      // the first cluster is always taught
        {SOURCE_DEVICE, 0, {10}, {0}, 10, false},  // a single function behind a first cluster
        {SOURCE_DEVICE, 1, {10}, {0}, 10, true},  {SOURCE_DEVICE, 0, {0, 10}, {}, 10, true},
    };
    for (const Case& c : cases) {
        CurrentDataPath.SourceKind = c.source;
        List(c.singles, c.clusters);
        RLTeachReady = c.ready;
        // The button starts in the opposite state, so the expected one can only come from the
        // handler of the row change.
        program->BN_Teach->setEnabled(!c.teach);
        // The user's choice of the row (a click or a key moves the current cell).
        program->STG_FuncTab->setCurrentCell(FunctionRowIndex[c.selected], 2);
        EXPECT_EQ(SelectedFunction(), c.selected);
        EXPECT_EQ(program->BN_Teach->isEnabled(), c.teach) << "function " << c.selected << " ready " << c.ready;
    }
}

TEST_F(ListCommands, TeachRuleIsLeftAloneForAFileAndFromCode)
{
    CurrentDataPath.SourceKind = SOURCE_FILE;
    List({}, {0, 4});
    program->BN_Teach->setEnabled(true);
    // With a file as source the handler leaves the button as it is.
    program->STG_FuncTabClick();
    EXPECT_TRUE(program->BN_Teach->isEnabled());
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    program->BN_Teach->setEnabled(true);
    // For function 5 the rule would disable Teach, as the flag is not ready; the button staying
    // enabled shows that the handler did not run.
    Select(5);  // from code: no handler
    EXPECT_TRUE(program->BN_Teach->isEnabled());
}

TEST_F(ListCommands, PermissionChangeReachesTheDialogInFront)
{
    List({}, {0, 4});
    Select(5);
    program->setWindowModality(Qt::ApplicationModal);
    program->show();
    // The flag is set before the signal, as the dialog is to read the new value when it is
    // notified.
    RLTeachReady = 1;
    emit StatusHub::Instance().TeachPermissionChanged();
    EXPECT_TRUE(program->BN_Teach->isEnabled());
    RLTeachReady = 0;
    emit StatusHub::Instance().TeachPermissionChanged();
    EXPECT_FALSE(program->BN_Teach->isEnabled());
    // A hidden dialog no longer follows the signal, so the button stays disabled although the flag
    // is set again.
    program->hide();
    RLTeachReady = 1;
    emit StatusHub::Instance().TeachPermissionChanged();
    EXPECT_FALSE(program->BN_Teach->isEnabled());
}

}  // namespace
