#include "main/UDlg_Progress.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

TDlg_ProgressBar* Dlg_ProgressBar = nullptr;

TDlg_ProgressBar::TDlg_ProgressBar(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("Dlg_ProgressBar");
    setWindowTitle("Saving Data to QZ");
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(590, 113);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    MakeFixedDialog(this);
}

void TDlg_ProgressBar::SetCaption(const std::u16string& caption) { setWindowTitle(WindowCaption(ToQString(caption))); }

void TDlg_ProgressBar::Show()
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - rect().center());
    }
    show();
    repaint();
}

void TDlg_ProgressBar::SetPosition(int position)
{
    ProgressBar1->setValue(position);
    ProgressBar1->repaint();
}

void TDlg_ProgressBar::Hide() { hide(); }
