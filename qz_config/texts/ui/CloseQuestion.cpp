/*
 * Turns the way a dialog was closed into a decision for its caller, without touching the dialog.
 * Both functions ask through the same Yes/No/Cancel prompt, and only when something changed and no
 * button closed the dialog.
 */
#include "texts/ui/CloseQuestion.h"

#include <QDialog>

#include "texts/Prompts.h"
#include "texts/Texts.h"

namespace {
MsgResult AskCloseQuestion(int16_t question)
{
    return GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(question, false), MsgButtons::YesNoCancel);
}
}  // namespace

CloseDecision DecideClose(int modalResult, bool closedByButton, bool changed, int16_t question)
{
    CloseDecision d;
    if (modalResult == QDialog::Accepted) {
        d.store = true;
    } else if (!closedByButton && changed) {
        // Cancel leaves store false and only blocks closing; No changes neither default, so the
        // dialog closes without storing.
        const MsgResult answer = AskCloseQuestion(question);
        if (answer == MsgResult::Yes)
            d.store = true;
        else if (answer == MsgResult::Cancel)
            d.canClose = false;
    }
    return d;
}

InPlaceClose DecideInPlaceClose(int modalResult, bool closedByButton, bool changed, int16_t question)
{
    if (modalResult == QDialog::Accepted) return InPlaceClose::Keep;
    if (modalResult == QDialog::Rejected && !closedByButton && changed) {
        const MsgResult answer = AskCloseQuestion(question);
        if (answer == MsgResult::Cancel) return InPlaceClose::StayOpen;
        return answer == MsgResult::Yes ? InPlaceClose::Keep : InPlaceClose::Discard;
    }
    // Reached without a question, for instance by the Cancel button even when something changed.
    return InPlaceClose::Restore;
}
