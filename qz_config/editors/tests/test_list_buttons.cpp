// The settings dialog's New button, its list buttons and the placing of the editors.
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "ProgramFixture.h"
#include "config/ui/FunctionGrid.h"
#include "main/TStatusBar.h"

namespace {

// The enabling rules of the list buttons, for the time their commands are all there.
class ListButtons : public ProgramFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the next line already works on the dialog.
        ProgramFixture::SetUp();
        // With this collection empty no button is held back by it, and the tests see the rules on
        // list length and data source alone.
        program->UnbuiltCommandButtons.clear();
        // An installed cluster editor keeps New R/L from being disabled for want of one.
        ProgramDialogServices.ShowClusterEditor = [] { return 0; };
    }
    void UseFunctions(int count)
    {
        // Every record is freed first, since the cases do not only grow: after 508 functions comes
        // a case with 507.
        for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) CurrentImage.Functions[n].Used = 0;
        for (int n = 0; n < count; ++n) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
        RebuildFunctionRows();
    }
};

// Buttons whose form is not installed (the function editor, the cluster editor, the print-out)
// and the commands that this program does not carry stay disabled whatever the rules say.
TEST_F(ProgramFixture, ButtonsOfCommandsNotBuiltStayDisabled)
{
    // The service is cleared before the dialog is built again, so the new dialog never meets an
    // installed function editor.
    ProgramDialogServices.FunctionEditor = nullptr;
    // The old dialog is destroyed before its successor is constructed; a plain assignment would
    // have both alive for a moment.
    program.reset();
    program = std::make_unique<TDlg_Program>();
    // Three used functions and a device source would enable New by the rules, so a disabled button
    // here shows that the hold wins.
    for (int n = 0; n < 3; ++n) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
    RebuildFunctionRows();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    program->FormActivate();
    EnableListButtons(program.get());
    for (QPushButton* b : {program->BN_New, program->BN_New_RL, program->BN_Print, program->BN_Write, program->BN_Read,
                           program->BN_SetDefault})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(program->BN_Close->isEnabled());
    EXPECT_TRUE(program->BN_GS_AdvancedSettings->isEnabled());
}

TEST_F(ListButtons, ByListLengthAndSource)
{
    // New is enabled up to 507 functions and disabled at 508. Change and Delete need at least one
    // function, and Start, Teach and Stop need a device as well.
    struct Case {
        int count, device;
        bool neu, change, start;
    } cases[] = {
        {0, 1, true, false, false},  {1, 1, true, true, true},    {507, 1, true, true, true},
        {508, 1, false, true, true}, {507, 0, true, true, false}, {0, 0, true, false, false},
    };
    for (const Case& c : cases) {
        UseFunctions(c.count);
        CurrentDataPath.SourceKind = c.device ? SOURCE_DEVICE : SOURCE_FILE;
        EnableListButtons(program.get());
        EXPECT_EQ(program->BN_New->isEnabled(), c.neu) << c.count;
        EXPECT_EQ(program->BN_New_RL->isEnabled(), c.neu) << c.count;
        EXPECT_EQ(program->BN_Change->isEnabled(), c.change) << c.count;
        EXPECT_EQ(program->BN_Delete->isEnabled(), c.change) << c.count;
        EXPECT_EQ(program->BN_Start->isEnabled(), c.start) << c.count << " " << c.device;
        EXPECT_EQ(program->BN_Teach->isEnabled(), c.start) << c.count << " " << c.device;
        EXPECT_EQ(program->BN_Stop->isEnabled(), c.start) << c.count << " " << c.device;
        // isHidden tells of an explicit hide, so it works although the dialog itself has not been
        // shown.
        EXPECT_FALSE(program->BN_Stop->isHidden());
    }
}

TEST_F(ListButtons, SmallModel)
{
    // With this flag set the R and L starts need a device, their teach buttons need RLTeachReady
    // too, and the common Stop is hidden.
    FamilyFlag10 = 1;
    UseFunctions(1);
    struct Case {
        int device, ready;
        bool start, teach;
    } cases[] = {{1, 0, true, false}, {1, 1, true, true}, {0, 1, false, false}};
    for (const Case& c : cases) {
        CurrentDataPath.SourceKind = c.device ? SOURCE_DEVICE : SOURCE_FILE;
        RLTeachReady = c.ready;
        EnableListButtons(program.get());
        EXPECT_EQ(program->BN_Start_R->isEnabled(), c.start);
        EXPECT_EQ(program->BN_Start_L->isEnabled(), c.start);
        EXPECT_EQ(program->BN_Teach_R->isEnabled(), c.teach);
        EXPECT_EQ(program->BN_Teach_L->isEnabled(), c.teach);
        EXPECT_FALSE(program->BN_Stop->isEnabled());
        EXPECT_TRUE(program->BN_Stop->isHidden());
    }
}

// Prepares 507 listed functions, one below the limit, so that a single stored function reaches it.
// The editor is a bare QDialog run by exec, which blocks the click until something closes it.
class NewFunction : public ListButtons {
protected:
    void SetUp() override
    {
        ListButtons::SetUp();
        editorForm = std::make_unique<QDialog>();
        ProgramDialogServices.FunctionEditor = editorForm.get();
        ProgramDialogServices.ShowFunctionEditor = [this] { return editorForm->exec(); };
        UseFunctions(506);
        // Functions 0 to 505 and 509 are used, which leaves 506 as the first free number and puts
        // a listed function behind it.
        CurrentImage.Functions[509] = UsedRecord(CurrentImage);
        RebuildFunctionRows();
        CurrentImage.Header.DefaultTolerance = 77;
        Activate();
        SelectGridRow(program->STG_FuncTab, 3);
    }

    // What the function editor does when the user stores: the record at the first free number.
    void StoreOnOpen(int32_t number)
    {
        // A zero timer fires once the editor's exec runs its event loop, so this must be called
        // before the click. The lambda then sees the values as the dialog handed them over.
        QTimer::singleShot(0, editorForm.get(), [this, number] {
            seenNumber = EditFunctionNumber;
            seenTolerance = EditBuffer[0].Tolerance;
            seenUsed = EditBuffer[0].Used;
            CurrentImage.Functions[number] = EditBuffer[0];
            // The buffer of a new function arrives with Used at 0, so the copy must be marked used
            // before the rows are rebuilt.
            CurrentImage.Functions[number].Used = 1;
            RebuildFunctionRows();
            EditFunctionNumber = number;
            EditorStoredFlag = 1;
            editor().accept();
        });
    }

    void TearDown() override
    {
        editorForm.reset();
        ListButtons::TearDown();
    }

    std::unique_ptr<QDialog> editorForm;
    QDialog& editor() { return *editorForm; }
    // seenUsed starts at -1, so that the expected 0 can only come from the editor having run.
    int32_t seenNumber = 0, seenTolerance = 0, seenUsed = -1;
};

TEST_F(NewFunction, StoredFunctionIsListedAndSelected)
{
    EXPECT_TRUE(program->BN_New->isEnabled());
    StoreOnOpen(506);
    program->BN_New->click();
    EXPECT_EQ(seenNumber, -1);
    EXPECT_EQ(seenTolerance, 77);
    EXPECT_EQ(seenUsed, 0);
    ASSERT_EQ(FunctionRows.size(), 508u);
    EXPECT_EQ(program->STG_FuncTab->rowCount(), 508);
    const int row = FunctionRowIndex[506];
    // Records 0 to 505 fill the rows before it, so the number equals the row; function 509 moves
    // down to row 507.
    EXPECT_EQ(row, 506);
    EXPECT_EQ(program->STG_FuncTab->currentRow(), row);
    // 508 listed functions: the limit is reached.
    EXPECT_FALSE(program->BN_New->isEnabled());
    EXPECT_FALSE(program->BN_New_RL->isEnabled());
    EXPECT_EQ(ActiveStatusBar, program->StatusBar1);
}

TEST_F(NewFunction, CancelledEditorChangesNothing)
{
    const int rowBefore = program->STG_FuncTab->currentRow();
    // The rejection is queued before the click for the same reason as the store: the click does
    // not return while the editor is open.
    QTimer::singleShot(0, editorForm.get(), [this] { editor().reject(); });
    program->BN_New->click();
    EXPECT_EQ(EditFunctionNumber, -1);
    EXPECT_EQ(FunctionRows.size(), 507u);
    EXPECT_EQ(program->STG_FuncTab->currentRow(), rowBefore);
    EXPECT_TRUE(program->BN_New->isEnabled());
}

TEST_F(ListButtons, EditorPlacementChoosesTheStatusBar)
{
    QDialog editor;
    TStatusBar editorBar(&editor);
    ProgramDialogServices.FunctionEditor = &editor;
    ProgramDialogServices.FunctionEditorStatusBar = &editorBar;
    program->move(100, 80);
    // Cleared first, so that the 1 expected below comes from the placing.
    StatusRefreshRequest = 0;
    PlaceFunctionEditor();
    EXPECT_EQ(ActiveStatusBar, program->StatusBar1);
    EXPECT_TRUE(editorBar.isHidden());
    EXPECT_EQ(StatusRefreshRequest, 1);
    // The offset counts from the outer frame of the settings dialog, not from its client area.
    EXPECT_EQ(editor.pos().x(), program->frameGeometry().left() + 2);

    // A maximized editor switches to its own status bar; in the normal state the bar of the
    // settings dialog serves and the editor's is hidden.
    editor.setWindowState(Qt::WindowMaximized);
    PlaceFunctionEditor();
    EXPECT_EQ(ActiveStatusBar, &editorBar);
    EXPECT_FALSE(editorBar.isHidden());
}

}  // namespace
