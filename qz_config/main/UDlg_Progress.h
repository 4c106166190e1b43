#pragma once
// TDlg_ProgressBar: the progress window of long transfers with the device. It has no
// handlers of its own and offers no way to cancel; its users set the caption, show it,
// move the bar and hide it again.
#include <QDialog>

#include <chrono>
#include <functional>

#include "transfer/ProgressWindow.h"

class QProgressBar;
class QTimer;

class TDlg_ProgressBar : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    explicit TDlg_ProgressBar(QWidget* owner = nullptr);

    QProgressBar* ProgressBar1;

    // ProgressWindow: the long operations run on the GUI thread without processing events, so
    // the bar paints itself when its value changes. A transfer moves it once per piece, far more
    // often than anyone can see, so a change is shown at most every 50 ms (the first after Show
    // and the end at once); a change held back is shown by the next call 50 ms on, or by a timer
    // should the caller let events run first.
    void SetCaption(const std::u16string& caption) override;
    void Show() override;
    void SetPosition(int position) override;
    void Hide() override;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The clock the window's paint pacing reads (the steady clock unless a test sets one).
    void SetClock(Clock clock) { clock_ = std::move(clock); }

private:
    void ShowWanted();

    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    QTimer* pending_;                                // runs while a change is held back
    int wanted_ = 0;                                 // the last position set
    bool shownSinceShow_ = false;                    // a position was shown since Show
    std::chrono::steady_clock::time_point shownAt_;  // when the bar last changed
};

extern TDlg_ProgressBar* Dlg_ProgressBar;
