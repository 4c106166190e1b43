#pragma once
// TDlg_SrcAuswahl: where a configuration comes from or goes to, the connected device or a
// configuration file. It writes the choice into CurrentDataPath and FileDialogResult; it
// neither loads nor saves.
#include <QDialog>
#include <string>

class QPushButton;
class TRadioGroup;

// 0 load, 1 save; set by the opener before the dialog opens.
extern int32_t SourceDialogMode;
// 1 when a target was chosen, 0 otherwise.
extern int32_t FileDialogResult;

class TDlg_SrcAuswahl : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_SrcAuswahl(QWidget* owner = nullptr);

    QPushButton* BN_QZ_Talvo;
    QPushButton* BN_Cancel;
    QPushButton* BN_File;
    TRadioGroup* RBG_UP_Nr;
    // Initial folders of the two file dialogs (set at each activation; a caller of the direct
    // file choice may set the save folder itself).
    std::string OpenDialogFolder;
    std::string SaveDialogFolder;

    void BN_QZ_TalvoClick();
    void BN_FileClick();
    void BN_CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void FormActivate();
};

extern TDlg_SrcAuswahl* Dlg_SrcAuswahl;
