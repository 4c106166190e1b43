#pragma once
// TDlg_CreateClone: confirms that a clone file is to be written and takes the comment of its
// "FI:" header line. Yes (the default button, also Enter) goes on; No and the close box abandon.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TDlg_CreateClone : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_CreateClone(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* EB_Comment;     // at most 80 characters
    QLabel* L_Hint;            // the caller's question
    QPushButton* BN_QZ_Talvo;  // Yes
    QPushButton* BN_File;      // No

    void FormCreate();
};

extern TDlg_CreateClone* Dlg_CreateClone;

// The comment dialog's protocol: the preset comment, all of it selected, and the question;
// true on Yes with the comment typed.
bool AskCloneComment(const std::u16string& question, std::u16string& comment);
