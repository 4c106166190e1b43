#pragma once
// Rules that the function and cluster editors share: the function name in its 16-byte field,
// the counters typed as whole numbers, the numeric fields that must hold a number before
// anything is stored or sent, the code lists whose item index is the code and the status
// bar by the window state; with them, the close protocol they follow.
#include <QString>
#include <cstdint>
#include <vector>

#include "texts/ui/CloseQuestion.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QWidget;
class TExtendEdit;
class TStatusBar;

// Shows a stored name: its bytes up to the first zero, at most the 16 of the field, as
// Windows-1252. `before` takes the text shown (the typing limit compares against it).
void ShowToolName(QLineEdit* edit, const char* field, QString& before);
// Writes the edited name into `field` (16 bytes): the text as Windows-1252 and a zero byte
// within the field; the bytes behind the zero keep what `field` held. A stored name of all 16
// bytes (`shown`) that was not edited goes back unchanged.
void ReadToolName(const QLineEdit* edit, const char* shown, char* field);
// Typing stops at 12 characters; a longer stored name is shown whole and may be shortened.
// `before` is the text last shown or accepted; it must live as long as the edit.
void LimitNameTyping(QLineEdit* edit, QString* before);

// A count's text as a whole number; false for any text that is none, an emptied field included.
bool ReadWholeNumber(const QString& text, int32_t& value);
// A label's caption without its accelerator mark (to name a field in a message).
QString LabelCaption(const QLabel* label);

// A numeric field of an editor and the caption that names it in a message.
struct NumericField {
    TExtendEdit* field;
    QString caption;
};
// What keeps an editor from taking a numeric field's value: its text is no number (an emptied
// field, a lone "-" or decimal separator; for a whole-number field any text that is no whole
// number), or the user typed a value outside its range and has not left the field yet.
struct FieldProblem {
    enum Kind { None, NoWholeNumber, NoNumber, OutOfRange };
    Kind kind = None;
    TExtendEdit* field = nullptr;
    QString caption;
    explicit operator bool() const { return kind != None; }
};
// The first of `fields` whose text is no number.
FieldProblem FirstFieldWithoutNumber(const std::vector<NumericField>& fields);
// The first field without a number, else the one of `fields` that the user is typing in (the
// focus field of `form`) when its value lies outside its enforced range. A value outside the
// range elsewhere came in from a record and is brought into the range as before.
FieldProblem FindFieldProblem(const QWidget* form, const std::vector<NumericField>& fields);
// Tells the user (the message names the field, and the range for a value outside it) and puts
// the cursor back into the field with its text selected.
void ShowFieldProblem(const FieldProblem& problem);

// A code list's item index for a code, or -1 when the list holds no item for it.
int CodeIndex(const QComboBox* list, int32_t code);
// The code a list shows: its item index, or `kept` when nothing is selected.
int32_t ListCode(const QComboBox* list, int32_t kept);

// Maximised, an editor shows the device status in its own bar; otherwise the settings dialog's
// bar shows it. The next status answer is shown in full.
void ShowStatusByWindowState(QDialog* editor, TStatusBar* editorBar);
