/*
 * Moves values between editor widgets and the stored records, and keeps input that cannot be
 * stored from being taken. A name runs from ShowToolName, through the typing limit, to
 * ReadToolName; the three rely on the edit's modified flag and on a shared text of what was last
 * accepted. Numeric fields are checked by FindFieldProblem, whose result carries field and caption
 * on to ShowFieldProblem. CodeIndex and ListCode form a pair that carries codes without a list
 * item through an edit unchanged.
 */
#include "function/EditorFields.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <string>

#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "editors/UDlg_Program.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "texts/Prompts.h"
#include "texts/Conversions.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {
// Lower than the 15 one-byte characters that ReadToolName can store in front of its zero byte.
constexpr int kNameTypingLimit = 12;
// ERR_HOST texts of ours (%s the field's caption): the field holds no whole number; no number;
// a value outside the range from %s to %s.
constexpr int16_t kErrNoWholeNumber = 140;
constexpr int16_t kErrNoNumber = 144;
constexpr int16_t kErrOutOfRange = 145;
}  // namespace

void ShowToolName(QLineEdit* edit, const char* field, QString& before)
{
    // A name that fills all 16 bytes has no zero byte, so strnlen bounds the read.
    const QString name = ToQString(AnsiToWide(std::string_view(field, strnlen(field, TOOL_NAME_SIZE))));
    edit->setText(name);
    edit->setModified(false);
    before = name;
}

void ReadToolName(const QLineEdit* edit, const char* shown, char* field)
{
    const std::string name = WideToAnsi(edit->text().toStdU16String());
    // Only a name that fills the field needs this path: the general one below would cut its 16th
    // byte to make room for the zero.
    if (!edit->isModified() && name.size() == TOOL_NAME_SIZE && std::memcmp(shown, name.data(), TOOL_NAME_SIZE) == 0) {
        std::memcpy(field, name.data(), TOOL_NAME_SIZE);
        return;
    }
    const size_t n = std::min(name.size(), size_t(TOOL_NAME_SIZE - 1));
    std::memcpy(field, name.data(), n);
    field[n] = '\0';
}

void LimitNameTyping(QLineEdit* edit, QString* before)
{
    // textEdited reports typing but not setText, so the handler does not call itself, and
    // ShowToolName has to set `before` on its own.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, before](const QString& text) {
        // Only growth beyond the limit is refused. From a stored 14 characters a 15th is undone,
        // while deleting down to 13 is accepted and makes 13 the new ceiling.
        if (text.size() > kNameTypingLimit && text.size() > before->size()) {
            // Steps back by the characters gained: typing at position 4 leaves the cursor at 5,
            // and one character too many returns it to 4.
            const int cursor = edit->cursorPosition() - int(text.size() - before->size());
            edit->setText(*before);
            // setText clears the modified flag; without this line ReadToolName would take earlier
            // accepted edits for none.
            edit->setModified(true);
            edit->setCursorPosition(std::max(0, cursor));
            return;
        }
        *before = text;
    });
}

bool ReadWholeNumber(const QString& text, int32_t& value)
{
    bool ok = false;
    // Fails on an empty text, on "12.5" and on numbers beyond 32 bits; `value` then stays as the
    // caller set it.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

QString LabelCaption(const QLabel* label)
{
    QString t = label->text();
    t.remove(QLatin1Char('&'));
    return t;
}

namespace {

// Whether the field can read a number from its text: a whole number for an integer field; for
// the others at least one digit (the field's own reading takes any text with digits).
FieldProblem::Kind NumberKind(const TExtendEdit* e)
{
    if (e->EditStyle() == TExtendEdit::esInteger) {
        int32_t ignored = 0;
        return ReadWholeNumber(e->text(), ignored) ? FieldProblem::None : FieldProblem::NoWholeNumber;
    }
    for (const QChar c : e->text())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return FieldProblem::None;
    return FieldProblem::NoNumber;
}

// A range end with the field's decimals and the locale's decimal separator, as the field shows it.
QString RangeEnd(const TExtendEdit* e, double value)
{
    const int decimals = e->EditStyle() == TExtendEdit::esInteger ? 0 : e->DecimalPlaces();
    // QString::number writes a point whatever the locale, so 327.67 becomes "327,67" only through
    // this replacement.
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace

FieldProblem FirstFieldWithoutNumber(const std::vector<NumericField>& fields)
{
    for (const NumericField& f : fields) {
        if (f.field->EditStyle() == TExtendEdit::esGeneral) continue;
        const FieldProblem::Kind kind = NumberKind(f.field);
        if (kind != FieldProblem::None) return {kind, f.field, f.caption};
    }
    return {};
}

FieldProblem FindFieldProblem(const QWidget* form, const std::vector<NumericField>& fields)
{
    FieldProblem problem = FirstFieldWithoutNumber(fields);
    if (problem) return problem;
    // The form remembers its focus child even while its window is inactive. A button that took the
    // focus on a click is then the focus child, and no range is tested.
    const QWidget* typing = form->focusWidget();
    for (const NumericField& f : fields) {
        if (f.field != typing || !f.field->RangeEnforce() || f.field->EditStyle() == TExtendEdit::esGeneral) continue;
        const double v = f.field->GetValue();
        // Both range ends are allowed values.
        if (v < f.field->RangeMinValue() || v > f.field->RangeMaxValue())
            return {FieldProblem::OutOfRange, f.field, f.caption};
    }
    return {};
}

void ShowFieldProblem(const FieldProblem& problem)
{
    if (!problem) return;
    const std::u16string caption = problem.caption.toStdU16String();
    std::u16string text;
    switch (problem.kind) {
    case FieldProblem::NoWholeNumber:
        text = FormatText(SectionText(kErrNoWholeNumber, u"ERR_HOST", 80), {caption});
        break;
    case FieldProblem::NoNumber: text = FormatText(SectionText(kErrNoNumber, u"ERR_HOST", 80), {caption}); break;
    // Only OutOfRange gets here, as None has returned above.
    default: {
        const std::u16string min = RangeEnd(problem.field, problem.field->RangeMinValue()).toStdU16String();
        const std::u16string max = RangeEnd(problem.field, problem.field->RangeMaxValue()).toStdU16String();
        text = FormatText(SectionText(kErrOutOfRange, u"ERR_HOST", 80), {caption, min, max});
        break;
    }
    }
    GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok);
    problem.field->setFocus(Qt::OtherFocusReason);
    problem.field->selectAll();
}

// With five items, code 5 gives -1, which selects nothing; ListCode then hands back the stored
// code instead of a wrong one.
int CodeIndex(const QComboBox* list, int32_t code) { return code >= 0 && code < list->count() ? code : -1; }

int32_t ListCode(const QComboBox* list, int32_t kept)
{
    return list->currentIndex() >= 0 ? list->currentIndex() : kept;
}

void ShowStatusByWindowState(QDialog* editor, TStatusBar* editorBar)
{
    const bool maximised = (editor->windowState() & Qt::WindowMaximized) != 0;
    editorBar->setVisible(maximised);
    // Without a settings dialog the pointer becomes null, so users of ActiveStatusBar must allow
    // for that.
    ActiveStatusBar = maximised ? editorBar : Dlg_Program ? Dlg_Program->StatusBar1 : nullptr;
    StatusRefreshRequest = 1;
}
