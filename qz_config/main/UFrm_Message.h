#pragma once
// TFrm_Message: a window that asks the user to wait for the device; shown modally until the
// main loop sees the device again, or without waiting around a wait of its user's own.
#include <QDialog>

class QLabel;

class TFrm_Message : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Message(QWidget* owner = nullptr);
    QLabel* L_Message;
};

extern TFrm_Message* Frm_Message;

// Shows Frm_Message modally with `text` until the main loop (or the user) closes it.
void ShowWaitForDeviceModal(const std::u16string& text);
