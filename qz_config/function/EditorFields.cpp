#include "function/EditorFields.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <string>

#include "config/ConfigImage.h"
#include "editors/UDlg_Program.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/Conversions.h"
#include "texts/ui/QtPrompts.h"

namespace {
constexpr int kNameTypingLimit = 12;
}

void ShowToolName(QLineEdit* edit, const char* field, QString& before)
{
    const QString name = ToQString(AnsiToWide(std::string_view(field, strnlen(field, TOOL_NAME_SIZE))));
    edit->setText(name);
    edit->setModified(false);
    before = name;
}

void ReadToolName(const QLineEdit* edit, const char* shown, char* field)
{
    const std::string name = WideToAnsi(edit->text().toStdU16String());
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
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, before](const QString& text) {
        if (text.size() > kNameTypingLimit && text.size() > before->size()) {
            const int cursor = edit->cursorPosition() - int(text.size() - before->size());
            edit->setText(*before);
            edit->setModified(true);
            edit->setCursorPosition(std::max(0, cursor));
            return;
        }
        *before = text;
    });
}

bool ReadWholeNumber(const QString& text, int32_t& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

QString LabelCaption(const QLabel* label)
{
    QString t = label->text();
    t.remove(QLatin1Char('&'));
    return t;
}

int CodeIndex(const QComboBox* list, int32_t code) { return code >= 0 && code < list->count() ? code : -1; }

int32_t ListCode(const QComboBox* list, int32_t kept)
{
    return list->currentIndex() >= 0 ? list->currentIndex() : kept;
}

CloseDecision DecideClose(int modalResult, bool closedByButton, bool changed, int16_t question)
{
    CloseDecision d;
    if (modalResult == QDialog::Accepted) {
        d.store = true;
    } else if (!closedByButton && changed) {
        const MsgResult answer =
            GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(question, false), MsgButtons::YesNoCancel);
        if (answer == MsgResult::Yes)
            d.store = true;
        else if (answer == MsgResult::Cancel)
            d.canClose = false;
    }
    return d;
}

void ShowStatusByWindowState(QDialog* editor, TStatusBar* editorBar)
{
    const bool maximised = (editor->windowState() & Qt::WindowMaximized) != 0;
    editorBar->setVisible(maximised);
    ActiveStatusBar = maximised ? editorBar : Dlg_Program ? Dlg_Program->StatusBar1 : nullptr;
    StatusRefreshRequest = 1;
}
