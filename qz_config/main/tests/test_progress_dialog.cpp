// The progress window driven through the transfer code's seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QTest>

#include <chrono>

#include "main/UDlg_Progress.h"
#include "testsupport/QtTestApp.h"

TEST(ProgressDialog, DrivenThroughTheSeam)
{
    TestApp();
    QWidget owner;
    owner.resize(800, 600);
    TDlg_ProgressBar dialog(&owner);
    EXPECT_EQ(dialog.objectName(), "Dlg_ProgressBar");
    EXPECT_EQ(dialog.windowTitle(), "Saving Data to QZ");
    EXPECT_EQ(dialog.ProgressBar1->objectName(), "ProgressBar1");
    EXPECT_EQ(dialog.ProgressBar1->minimum(), 0);
    EXPECT_EQ(dialog.ProgressBar1->maximum(), 100);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    ProgressWindow* previous = SetProgressWindow(&dialog);
    ProgressWindow& w = GetProgressWindow();
    w.SetCaption(u"Reading");
    w.Show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), "Reading");
    w.SetPosition(42);
    EXPECT_EQ(dialog.ProgressBar1->value(), 42);
    w.Hide();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ProgressBar1->value(), 42);  // keeps its last position
    SetProgressWindow(previous);
    EXPECT_NE(&GetProgressWindow(), static_cast<ProgressWindow*>(&dialog));
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

// A transfer moves the bar once per piece, thousands of times in a few seconds: the window is
// painted when its value changed and at most every 50 ms, yet never shows a value older than that
// and always shows the last one.
TEST(ProgressDialog, PaintsAtMostEvery50msWhateverThePieces)
{
    using namespace std::chrono_literals;
    TestApp();
    QWidget owner;
    owner.resize(800, 600);
    TDlg_ProgressBar dialog(&owner);
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    dialog.SetClock([&now] { return now; });
    PaintCounter counter;
    dialog.ProgressBar1->installEventFilter(&counter);
    dialog.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetPosition(1);
    EXPECT_EQ(dialog.ProgressBar1->value(), 1);  // a new window shows its first value at once
    counter.paints = 0;

    // 2,000 pieces of 1 ms each, the value rising from 1 to 99: 2 s, so at most 40 paints.
    for (int piece = 0; piece < 2000; ++piece) {
        now += 1ms;
        dialog.SetPosition(1 + piece * 98 / 1999);
        if (piece > 100) {
            // Never stale by more than 50 ms of pieces.
            const int shownOf = 1 + (piece - 50) * 98 / 1999;
            ASSERT_GE(dialog.ProgressBar1->value(), shownOf) << "piece " << piece;
        }
    }
    EXPECT_LE(counter.paints, 41);
    EXPECT_GE(counter.paints, 30);  // and the bar does move while it runs

    // The same value again and again paints nothing.
    const int before = counter.paints;
    for (int piece = 0; piece < 500; ++piece) {
        now += 1ms;
        dialog.SetPosition(99);
    }
    EXPECT_EQ(counter.paints, before + (dialog.ProgressBar1->value() == 99 ? 0 : 1));
    EXPECT_EQ(dialog.ProgressBar1->value(), 99);

    // The end is shown at once, however soon it follows.
    now += 1ms;
    dialog.SetPosition(100);
    EXPECT_EQ(dialog.ProgressBar1->value(), 100);
    dialog.Hide();
}
