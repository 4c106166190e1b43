#pragma once
// The small status box of the main window: a caption and one line of text, shown without
// waiting while the program works (the print-out shows it while it prints).
#include <QDialog>
#include <string>

class QLabel;

class TDlg_StatusBox : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_StatusBox(QWidget* parent = nullptr);
    QLabel* Label1;

private:
    void FormCreate();
};

// The one instance; created with the other forms at start-up (or by the first ShowStatusBox).
extern TDlg_StatusBox* Dlg_StatusBox;

void ShowStatusBox(const std::u16string& caption, const std::u16string& text);
void HideStatusBox();
