/*
 * Provides one reusable message window whose text is replaced before each modal showing.
 */
#include "main/UFrm_Message.h"

#include <QLabel>
#include <QVBoxLayout>

#include "texts/ui/FormFit.h"
#include "texts/ui/QtPrompts.h"

TFrm_Message* Frm_Message = nullptr;

// CustomizeWindowHint drops the default title bar buttons, leaving the title and the close button.
TFrm_Message::TFrm_Message(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("Frm_Message");
    setWindowTitle("Information");
    L_Message = new QLabel(this);
    L_Message->setObjectName("L_Message");
    // As wide as the design; a longer message wraps onto further lines.
    L_Message->setMinimumSize(419, 25);
    L_Message->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_Message);
    resize(482, 82);
    MakeFixedDialog(this);
}

void ShowWaitForDeviceModal(const std::u16string& text)
{
    // Without the form the call returns at once and shows nothing.
    if (!Frm_Message) return;
    Frm_Message->L_Message->setText(ToQString(text));
    // Blocks the caller but runs its own event loop, so timers go on firing and can close the
    // window.
    Frm_Message->exec();
}
