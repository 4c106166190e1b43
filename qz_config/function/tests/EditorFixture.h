#pragma once
// What the function and cluster editor tests share: the program's forms as at start-up without a
// device, the family flags put back afterwards, the close protocol's table of cases and the
// status bar's switch by the window state.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <optional>

#include "MainFixture.h"
#include "editors/UDlg_Program.h"
#include "function/EditorDialog.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "texts/TextFormat.h"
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

    // Types `text` over the whole text of `field` as the user does: the cursor into it, the old
    // text selected with the keyboard and deleted, the new one typed key by key (the field takes
    // only the keys it accepts).
    static void TypeInto(QLineEdit* field, const QString& text)
    {
        QApplication::setActiveWindow(field->window());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // A number as the fields show it ("." stands for the locale's decimal separator).
    static QString Shown(const char* number)
    {
        return QString::fromLatin1(number).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    // The editors' messages about a field: 140 no whole number, 144 no number, 145 outside the
    // range from `min` to `max`.
    static std::u16string FieldMessage(int16_t n, const QString& caption, const QString& min = {},
                                       const QString& max = {})
    {
        const std::u16string c = caption.toStdU16String(), lo = min.toStdU16String(), hi = max.toStdU16String();
        return FormatText(SectionText(n, u"ERR_HOST", 80), {c, lo, hi});
    }

    // Types `input` into `field` of the shown `editor` and presses Enter there (and then Start,
    // when asked), then leaves with Cancel; what the field and the editor showed meanwhile is
    // checked: the field could be typed in, Enter left the editor open with the cursor in the
    // field and the text as typed.
    template <class Editor>
    static void EnterRefusedInField(Editor* editor, QLineEdit* field, const char* input, bool pressStart)
    {
        bool open = false, visible = false;
        QWidget* focus = nullptr;
        QString typed, after;
        QTimer::singleShot(0, [&] {
            visible = field->isVisible() && field->isEnabled();
            TypeInto(field, QString::fromLatin1(input));
            typed = field->text();
            QTest::keyClick(field, Qt::Key_Return);
            open = editor->isVisible();
            focus = editor->focusWidget();
            after = field->text();
            if (pressStart) editor->BN_Start->click();
            editor->BN_Cancel->click();
        });
        editor->ShowModal();
        EXPECT_TRUE(visible);
        EXPECT_TRUE(open);
        EXPECT_EQ(focus, field);
        EXPECT_EQ(after, typed);
    }

    // The messages after `field` was refused by EnterRefusedInField: errors only, each naming the
    // field; one at Enter, and a second at Start, which is pressed for a field without a number
    // (a value `outside` the range is refused at Enter alone).
    template <class Field>
    void ExpectRefusedFieldMessages(const Field& field, bool outside)
    {
        const std::u16string message = outside ? FieldMessage(145, field.caption, Shown(field.min), Shown(field.max))
                                               : FieldMessage(field.whole ? 140 : 144, field.caption);
        ASSERT_EQ(prompts->shown.size(), outside ? 1u : 2u);
        for (const auto& shown : prompts->shown) {
            EXPECT_EQ(shown.kind, MsgKind::Error);
            EXPECT_EQ(ToQString(shown.text), ToQString(message));
        }
    }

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

// A numeric field of an editor and what it must refuse: an emptied field, a lone "-" or "." and
// a value outside its range, each followed by Enter in the field.
struct FieldCase {
    const char* name;
    QLineEdit* field;
    QString caption;  // how the message names it
    bool whole;       // a whole-number field
    const char* min;  // its range as the message gives it
    const char* max;
    const char* outside;  // a value beyond the range
};

inline const char* const kNoNumberTexts[] = {"", "-", "."};

inline const CloseCase kCloseCases[] = {
    {"OK unchanged", QDialog::Accepted, true, false, {}, true, true},
    {"OK changed", QDialog::Accepted, true, true, {}, true, true},
    {"Cancel changed", QDialog::Rejected, true, true, {}, false, true},
    {"close box unchanged", QDialog::Rejected, false, false, {}, false, true},
    {"close box Yes", QDialog::Rejected, false, true, MsgResult::Yes, true, true},
    {"close box No", QDialog::Rejected, false, true, MsgResult::No, false, true},
    {"close box Cancel", QDialog::Rejected, false, true, MsgResult::Cancel, false, false},
};
