#pragma once
// TPasswordDlg: the password prompt of the support mode.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* owner = nullptr);

    QLabel* L_PasswordDlg;
    QLineEdit* Password;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Which access code the text typed before OK matched: 0 none, 1 the first, 2 the second.
    int MatchedCode() const { return matched_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    int matched_ = 0;
};

extern TPasswordDlg* PasswordDlg;

// Shows PasswordDlg modally: 1 when it was cancelled or closed, 2 when the first access code
// was typed, 3 for the second, 0 otherwise. The codes are settings (ServiceCodes.h).
int AskServicePassword();
