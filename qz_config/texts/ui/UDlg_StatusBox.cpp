/*
 * Shows a single modeless box that is made on first need, reused for later messages and only
 * hidden in between. Each call sets the texts, fits the size to them and then paints at once,
 * without waiting for the event loop.
 */
#include "texts/ui/UDlg_StatusBox.h"

#include <QLabel>

#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

TDlg_StatusBox* Dlg_StatusBox = nullptr;

TDlg_StatusBox::TDlg_StatusBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Label1(new QLabel(this))
{
    setObjectName("Dlg_StatusBox");
    setFixedSize(320, 90);
    Label1->setObjectName("Label1");
    Label1->setGeometry(16, 16, 288, 58);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    FormCreate();
}

void TDlg_StatusBox::FormCreate()
{
    LocalizeForm(this);
    // Changing window flags hides a visible window, so this belongs in construction, before the
    // first show.
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
}

void ShowStatusBox(const std::u16string& caption, const std::u16string& text)
{
    // Made without a parent, so no other widget deletes it.
    if (!Dlg_StatusBox) Dlg_StatusBox = new TDlg_StatusBox();
    Dlg_StatusBox->setWindowTitle(WindowCaption(ToQString(caption)));
    Dlg_StatusBox->Label1->setText(ToQString(text));
    // A longer text makes the box taller.
    FitFormToTexts(Dlg_StatusBox);
    Dlg_StatusBox->show();
    Dlg_StatusBox->raise();
    // The caller goes on working on this thread: draw the box now.
    Dlg_StatusBox->repaint();
}

void HideStatusBox()
{
    if (Dlg_StatusBox) Dlg_StatusBox->hide();
}
