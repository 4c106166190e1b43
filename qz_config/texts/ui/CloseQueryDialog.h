#pragma once
// An editing dialog that ends only through its close query: OK, Cancel and the close box all
// reach FormCloseQuery with their modal result, which may keep the dialog open. Escape closes
// nothing (no button of these dialogs is bound to it); Enter presses the default button.
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

class TCloseQueryDialog : public QDialog {
public:
    using QDialog::QDialog;
    // The close query for a modal result; returns CanClose.
    virtual bool FormCloseQuery(int modalResult) = 0;

    void BN_CloseClick() { ClosedByButton = true; }
    void BN_CancelClick() { ClosedByButton = true; }
    // Whether OK or Cancel (not the close box) ends the showing; the close query puts it back.
    bool ClosedByButton = false;

protected:
    // OK and Cancel end the showing with their modal result through the close query.
    void BindCloseButtons(QPushButton* ok, QPushButton* cancel)
    {
        connect(ok, &QPushButton::clicked, this, [this] {
            BN_CloseClick();
            done(QDialog::Accepted);
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            BN_CancelClick();
            done(QDialog::Rejected);
        });
    }

    void done(int result) override
    {
        if (FormCloseQuery(result)) QDialog::done(result);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};
