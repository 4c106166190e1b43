/*
 * Asks for a service code and turns the outcome into a number for the caller. Both buttons end in
 * done, which checks the code on OK and either closes the dialog or keeps it open during a waiting
 * time. The result lives in matched_, which AskServicePassword reads after exec returns.
 */
#include "main/UPasswordDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "main/ServiceCodes.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

TPasswordDlg* PasswordDlg = nullptr;

TPasswordDlg::TPasswordDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("PasswordDlg");
    setWindowTitle("Password Dialog");
    setModal(true);
    L_PasswordDlg = new QLabel("Enter password:", this);
    L_PasswordDlg->setObjectName("L_PasswordDlg");
    Password = new QLineEdit(this);
    Password->setObjectName("Password");
    Password->setEchoMode(QLineEdit::Password);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* layout = new QGridLayout(this);
    layout->addWidget(L_PasswordDlg, 0, 0, 1, 2);
    layout->addWidget(Password, 1, 0, 1, 2);
    layout->addWidget(OKBtn, 2, 0);
    layout->addWidget(CancelBtn, 2, 1);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(233, 93);
    FormCreate();
}

void TPasswordDlg::FormCreate()
{
    setWindowTitle(ToQString(DiskText(182, false)));
    L_PasswordDlg->setText(ToQString(DiskText(183, false)));
    OKBtn->setText(ToQString(DiskText(28, false)));
    CancelBtn->setText(ToQString(DiskText(29, false)));
}

void TPasswordDlg::FormActivate()
{
    // Restores the prompt, which done may have replaced with the waiting message at an earlier
    // showing.
    L_PasswordDlg->setText(ToQString(DiskText(183, false)));
    Password->clear();
    Password->setFocus();
}

void TPasswordDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    matched_ = 0;
    FormActivate();
}

void TPasswordDlg::done(int result)
{
    // Cleared first, so that a cancelled or postponed try never reports an earlier match.
    matched_ = 0;
    if (result == QDialog::Accepted) {
        const ServiceCodeTry attempt = TryServiceCode(Password->text());
        if (attempt.waitMs > 0) {
            // Too soon after a wrong code: the try is not checked, the prompt stays and says
            // how long to wait.
            const int seconds = int((attempt.waitMs + 999) / 1000);
            L_PasswordDlg->setText(ToQString(FormatText(DiskText(490, false), {seconds})));
            Password->clear();
            // Returning without QDialog::done keeps the dialog open and exec running.
            return;
        }
        // A code that matches nothing also closes the dialog, with 0 stored here.
        matched_ = attempt.matched;
    }
    // The typed code does not stay in the window once it is closed.
    Password->clear();
    QDialog::done(result);
}

int AskServicePassword()
{
    // A dialog that does not exist counts as cancelled.
    if (!PasswordDlg) return 1;
    if (PasswordDlg->exec() != QDialog::Accepted) return 1;
    // Matches are shifted up by one because 1 already means cancelled; a wrong code gives 0.
    switch (PasswordDlg->MatchedCode()) {
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}
