#pragma once
// TDlg_About: the program's name, version, date, maker and two web links. Not localised.
#include <QDialog>

class QLabel;
class QPushButton;

class TDlg_About : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_About(QWidget* owner = nullptr);

    QPushButton* OKButton;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* VersStr;   // the program's version (the clone-file header reads it from here)
    QLabel* LDateStr;  // the program's release date
    QLabel* Label1;    // the maker
    QLabel* L_HL_KRD;
    QLabel* L_HL_KRD_QZR;

    // Opens the web address that a hyperlink label shows (http and https only).
    void OpenLink(QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TDlg_About* Dlg_About;
