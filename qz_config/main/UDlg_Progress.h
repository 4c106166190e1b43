#pragma once
// TDlg_ProgressBar: the progress window of long transfers with the device. It has no
// handlers of its own and offers no way to cancel; its users set the caption, show it,
// move the bar and hide it again.
#include <QDialog>

#include "transfer/ProgressWindow.h"

class QProgressBar;

class TDlg_ProgressBar : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    explicit TDlg_ProgressBar(QWidget* owner = nullptr);

    QProgressBar* ProgressBar1;

    // ProgressWindow: the long operations run on the GUI thread without processing
    // events, so every change is painted at once.
    void SetCaption(const std::u16string& caption) override;
    void Show() override;
    void SetPosition(int position) override;
    void Hide() override;
};

extern TDlg_ProgressBar* Dlg_ProgressBar;
