#pragma once
// An editing dialog that ends only through its close query: OK, Cancel and the close box all
// reach FormCloseQuery with their modal result, which may keep the dialog open. Escape closes
// nothing (no button of these dialogs is bound to it); Enter presses the default button.
#include <QDialog>
#include <QKeyEvent>

class TCloseQueryDialog : public QDialog {
public:
    using QDialog::QDialog;
    // The close query for a modal result; returns CanClose.
    virtual bool FormCloseQuery(int modalResult) = 0;

protected:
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
