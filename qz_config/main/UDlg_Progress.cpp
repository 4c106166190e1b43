/*
 * Shows the progress of a long transfer while the GUI thread is busy. SetPosition notes the wanted
 * value and either shows it at once or leaves it to a single-shot timer; ShowWanted sets the bar
 * and restarts the 50 ms count. Hide stops the timer but keeps the value.
 */
#include "main/UDlg_Progress.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

TDlg_ProgressBar* Dlg_ProgressBar = nullptr;

namespace {

constexpr std::chrono::milliseconds kShownEvery{50};

}  // namespace

TDlg_ProgressBar::TDlg_ProgressBar(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("Dlg_ProgressBar");
    setWindowTitle("Saving Data to QZ");
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(590, 113);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    MakeFixedDialog(this);
    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    pending_->setInterval(kShownEvery);
    connect(pending_, &QTimer::timeout, this, [this] { ShowWanted(); });
}

void TDlg_ProgressBar::SetCaption(const std::u16string& caption) { setWindowTitle(WindowCaption(ToQString(caption))); }

void TDlg_ProgressBar::Show()
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - rect().center());
    }
    show();
    repaint();
    // Lets the next changed position show without waiting out the 50 ms.
    shownSinceShow_ = false;
}

void TDlg_ProgressBar::SetPosition(int position)
{
    wanted_ = position;
    if (position == ProgressBar1->value()) {
        pending_->stop();
        return;
    }
    // Example: 10 is shown at 0 ms, 11 at 20 ms starts the timer, 12 at 40 ms only replaces
    // wanted_, and 13 at 55 ms is shown directly and stops the timer.
    if (!shownSinceShow_ || position >= ProgressBar1->maximum() || clock_() - shownAt_ >= kShownEvery) {
        ShowWanted();
    } else if (!pending_->isActive()) {
        pending_->start();
    }
}

// setValue paints the bar at once (the loops that move it process no events) when the change
// is visible at all.
void TDlg_ProgressBar::ShowWanted()
{
    pending_->stop();
    ProgressBar1->setValue(wanted_);
    shownAt_ = clock_();
    shownSinceShow_ = true;
}

void TDlg_ProgressBar::Hide()
{
    // Otherwise a change held back could still fire after the window is gone; setValue below
    // applies it instead.
    pending_->stop();
    hide();
    ProgressBar1->setValue(wanted_);  // hidden: kept, not painted
}
