#pragma once
// TDlg_Language: the choice of the text language, stored in Konfig.Cfg.
#include <QDialog>

class QLabel;
class QPushButton;
class TRadioGroup;

class TDlg_Language : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_Language(QWidget* owner = nullptr);

    QLabel* L_Hint;
    TRadioGroup* RadioGroup1;
    QPushButton* BN_Close;
    QPushButton* BN_Cancel;

    void BN_CloseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
};

extern TDlg_Language* Dlg_Language;

// The help file of a language: "QZKonfig9HelpDt.html" for German, "QZKonfig9HelpEn.html" else.
const char* HelpFileName(int32_t languageIndex);
