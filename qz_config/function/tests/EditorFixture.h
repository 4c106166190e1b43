#pragma once
// What the function and cluster editor tests share: the program's forms as at start-up without a
// device, the family flags put back afterwards, the close protocol's table of cases and the
// status bar's switch by the window state.
#include <QComboBox>
#include <QDialog>
#include <QStringList>
#include <optional>

#include "MainFixture.h"
#include "editors/UDlg_Program.h"
#include "function/EditorDialog.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

class EditorFixture : public MainFixture {
protected:
    bool WithDevice() override { return false; }
    void TearDown() override
    {
        FamilyFlag40 = 0;
        FamilyFlag10 = 0;
        MainFixture::TearDown();
    }

    static QStringList Items(const QComboBox* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        return items;
    }
    static QString Disk(int n) { return ToQString(DiskText(int16_t(n), false)); }

    // Maximised, the editor shows the status in its own bar and asks for a full status.
    static void MaximiseAndExpectOwnBar(TEditorDialog* editor)
    {
        Dlg_Program->FormActivate();
        ActiveStatusBar = Dlg_Program->StatusBar1;
        StatusRefreshRequest = 0;
        editor->setWindowState(Qt::WindowMaximized);
        editor->WindowStateChanged();
        EXPECT_FALSE(editor->StatusBar1->isHidden());
        EXPECT_EQ(ActiveStatusBar, editor->StatusBar1);
        EXPECT_EQ(StatusRefreshRequest, 1);
    }
    // Restored, the settings dialog's bar shows the status again.
    static void RestoreAndExpectProgramBar(TEditorDialog* editor)
    {
        StatusRefreshRequest = 0;
        editor->setWindowState(Qt::WindowNoState);
        editor->WindowStateChanged();
        EXPECT_TRUE(editor->StatusBar1->isHidden());
        EXPECT_EQ(ActiveStatusBar, Dlg_Program->StatusBar1);
        EXPECT_EQ(StatusRefreshRequest, 1);
    }
};

// One way of ending an editor's showing, and what it must do.
struct CloseCase {
    const char* name;
    int result;     // the modal result the showing ends with
    bool byButton;  // OK or Cancel button (else the close box)
    bool changed;
    std::optional<MsgResult> answer;  // the answer to the question, when it is asked
    bool stored, closes;
};

inline const CloseCase kCloseCases[] = {
    {"OK unchanged", QDialog::Accepted, true, false, {}, true, true},
    {"OK changed", QDialog::Accepted, true, true, {}, true, true},
    {"Cancel changed", QDialog::Rejected, true, true, {}, false, true},
    {"close box unchanged", QDialog::Rejected, false, false, {}, false, true},
    {"close box Yes", QDialog::Rejected, false, true, MsgResult::Yes, true, true},
    {"close box No", QDialog::Rejected, false, true, MsgResult::No, false, true},
    {"close box Cancel", QDialog::Rejected, false, true, MsgResult::Cancel, false, false},
};
