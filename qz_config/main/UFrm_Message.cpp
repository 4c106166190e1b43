#include "main/UFrm_Message.h"

#include <QLabel>
#include <QVBoxLayout>

#include "texts/ui/QtPrompts.h"

TFrm_Message* Frm_Message = nullptr;

TFrm_Message::TFrm_Message(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("Frm_Message");
    setWindowTitle("Information");
    L_Message = new QLabel(this);
    L_Message->setObjectName("L_Message");
    L_Message->setFixedSize(419, 25);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_Message);
    resize(482, 82);
}

void ShowWaitForDeviceModal(const std::u16string& text)
{
    if (!Frm_Message) return;
    Frm_Message->L_Message->setText(ToQString(text));
    Frm_Message->exec();
}
