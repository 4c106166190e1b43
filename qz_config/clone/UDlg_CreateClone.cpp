/*
 * Builds the modal box that takes a clone file's comment, and runs it for callers. The constructor
 * lays out the widgets with built-in texts, then FormCreate replaces the title and has the form
 * localized. AskCloneComment creates no box of its own: it reuses the one in Dlg_CreateClone, so
 * it fills in the comment and the question anew on each call and hands back the typed comment only
 * after Yes.
 */
#include "clone/UDlg_CreateClone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "clone/CloneFile.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

TDlg_CreateClone* Dlg_CreateClone = nullptr;

TDlg_CreateClone::TDlg_CreateClone(QWidget* owner) : QDialog(owner)
{
    setObjectName("Dlg_CreateClone");
    setProperty("tag", 322);
    setWindowTitle("Create Clone ...");
    setModal(true);
    Label1 = new QLabel("xComment (max 80 chars):", this);
    Label1->setObjectName("Label1");
    Label1->setProperty("tag", 323);
    EB_Comment = new QLineEdit(this);
    EB_Comment->setObjectName("EB_Comment");
    // QLineEdit cuts text set by code to this length too, so a longer preset comment is shown
    // shortened.
    EB_Comment->setMaxLength(clonefile::kCommentLimit);
    EB_Comment->setMinimumWidth(689);
    L_Hint = new QLabel("xDo you want to start transferring clone data from QZ Talvo9 to file?", this);
    L_Hint->setObjectName("L_Hint");
    L_Hint->setProperty("tag", 324);
    L_Hint->setWordWrap(true);
    BN_QZ_Talvo = new QPushButton("&Yes", this);
    BN_QZ_Talvo->setObjectName("BN_QZ_Talvo");
    BN_QZ_Talvo->setProperty("tag", 343);
    BN_QZ_Talvo->setMinimumSize(109, 40);
    BN_QZ_Talvo->setDefault(true);
    BN_File = new QPushButton("&No", this);
    BN_File->setObjectName("BN_File");
    BN_File->setProperty("tag", 344);
    BN_File->setMinimumSize(110, 40);
    // An auto-default button takes over Enter while it has the focus; without that, Enter means
    // Yes even from No.
    BN_File->setAutoDefault(false);
    connect(BN_QZ_Talvo, &QPushButton::clicked, this, &QDialog::accept);
    connect(BN_File, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BN_QZ_Talvo);
    buttons->addSpacing(74);
    buttons->addWidget(BN_File);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 24, 44, 24);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(EB_Comment);
    layout->addSpacing(12);
    layout->addWidget(L_Hint);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    FormCreate();
    MakeFixedDialog(this);
}

void TDlg_CreateClone::FormCreate()
{
    // An unset tag reads as 0 and would keep the built-in title; the constructor's 322 selects the
    // disk text.
    if (property("tag").toInt() != 0) setWindowTitle(WindowCaption(ToQString(DiskText(322, true))));
    LocalizeForm(this);
}

bool AskCloneComment(const std::u16string& question, std::u16string& comment)
{
    // Without a dialog the answer is the same as No, and the comment stays as it was.
    if (!Dlg_CreateClone) return false;
    TDlg_CreateClone& d = *Dlg_CreateClone;
    d.EB_Comment->setText(ToQString(comment));
    d.EB_Comment->selectAll();
    d.EB_Comment->setFocus();
    d.L_Hint->setText(ToQString(question));
    // The close box and Escape reject: they count as No.
    if (d.exec() != QDialog::Accepted) return false;
    comment = d.EB_Comment->text().toStdU16String();
    return true;
}
