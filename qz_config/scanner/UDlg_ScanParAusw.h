#pragma once
// TDlg_ScanParAusw: the choice behind the Scanner command: load a set file into user set 0 or
// 1 of the device, or clear one of them. The dialog only records the choice in
// CurrentDataPath; ScannerParameterDialog then does the work.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

class TDlg_ScanParAusw : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_ScanParAusw(QWidget* owner = nullptr);

    QPushButton* BN_Scanner0;
    QPushButton* BN_Scanner1;
    QPushButton* BN_Cancel;
    QPushButton* BN_ClrScanner0;
    QPushButton* BN_ClrScanner1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* L_User_0;
    QLabel* Label3;
    QLabel* L_User_1;

    void BN_Scanner0Click() { ChooseFile(0); }
    void BN_Scanner1Click() { ChooseFile(1); }
    void BN_ClrScanner0Click() { ConfirmClear(0); }
    void BN_ClrScanner1Click() { ConfirmClear(1); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void ChooseFile(uint16_t userSet);
    void ConfirmClear(uint16_t userSet);

    std::string openFolder_;  // the open dialog's folder, set on every activation
};

extern TDlg_ScanParAusw* Dlg_ScanParAusw;

// The Scanner command after the scanner list was built: shows the dialog, then loads the
// chosen file and writes it into the chosen user set, or clears the chosen user set.
void ScannerParameterDialog();
