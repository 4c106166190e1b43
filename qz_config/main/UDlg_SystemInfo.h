#pragma once
// TDlg_SystemInfo: what the connected device says about itself, read afresh at each showing.
#include <QDialog>

class QLabel;

class TDlg_SystemInfo : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_SystemInfo(QWidget* owner = nullptr);

    QLabel* ProgramIcon;
    QLabel* Label3;
    QLabel* Label1;
    QLabel* L_QZR9_Family;
    QLabel* Label2;
    QLabel* L_FirmSoftwareVersion;
    QLabel* Label37;
    QLabel* L_FirmLoaderVersion;
    QLabel* Label49;
    QLabel* L_QZR9_ArticleNr;
    QLabel* Label47;
    QLabel* L_Scanner_ArticleNr;
    QLabel* Label43;
    QLabel* L_IO_Module;
    QLabel* Label4;
    QLabel* L_TPS1_Version;

    // Reads the device and fills every value (also run when the dialog is shown).
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
};

extern TDlg_SystemInfo* Dlg_SystemInfo;

// Rows 2 to 5 of the dialog from the identity values.
void FillSystemInfoLabels(TDlg_SystemInfo* dialog);
