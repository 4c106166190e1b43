// A key held down in manual mode against the simulated device, its repeats delivered as a busy
// desktop delivers them: many as an unmarked release and press with one time stamp. A hold on a
// step button steps once and stops once, at the real release; a hold on a button that moves the
// scanner presses it once. The keys enter at the window, as the platform hands them over.
#include <QApplication>
#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>
#include <vector>

#include "ManualDeviceFixture.h"
#include "TextEdit.h"
#include "main/PrgFrm_Main.h"
#include "manual/UDlg_ManualX.h"
#include "run/RunService.h"
#include "setup/UDlg_Setup_1Tool_M1.h"
#include "testsupport/PlatformKeys.h"
#include "transfer/FunctionCommand.h"

namespace {

using Commands = std::vector<std::pair<int, int>>;

class ManualKeyRepeat : public ManualDeviceBase {
protected:
    // Space pressed on the focused control of `window`, `repeats` repeats 33 ms apart of which
    // the platform marked none, then the release; `between` runs after the press and after each
    // repeat (the main loop sending what was queued).
    static void HoldSpace(QWindow* window, int repeats, const std::function<void()>& between)
    {
        quint64 t = 50000;
        PlatformPress(window, Qt::Key_Space, t);
        between();
        t += 250;  // the desktop's delay before the first repeat
        for (int k = 0; k < repeats; ++k, t += 33) {
            PlatformUnmarkedRepeat(window, Qt::Key_Space, t);
            between();
        }
        PlatformRelease(window, Qt::Key_Space, t + 20);
    }
};

// Space held on a focused Step +: one step command at the press, however often the key repeats,
// and one stop once the key is let go; the axis steps through the whole hold, and nothing
// reaches the device after the stop.
TEST_F(ManualKeyRepeat, SpaceHeldOnStepPlusStepsOnceAndStopsOnceAtItsRelease)
{
    const size_t before = DeviceDirectCommands().size();
    bool steppedAtOnce = false, steppedThroughout = true, stopped = false;
    InManualMode([&] {
        TDlg_ManualX* d = Dlg_ManualX;
        d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QApplication::setActiveWindow(d);
        d->BN_StepPos->setFocus();
        bool first = true;
        HoldSpace(d->windowHandle(), 12, [&] {
            if (first) {
                steppedAtOnce = RunUntil([&] { return Stepping(); });
                first = false;
                return;
            }
            DrainQueue(1);
            steppedThroughout = steppedThroughout && Stepping() && StepState == 2;
        });
        // The release ends the step (the moment it is known to be no repeat).
        EXPECT_TRUE(RunEventsUntil([] { return StepState == 0; }));
        stopped = RunUntil([&] { return !Stepping(); });
        DrainQueue(1);
    });
    EXPECT_TRUE(steppedAtOnce);
    EXPECT_TRUE(steppedThroughout);
    EXPECT_TRUE(stopped);
    const Commands all = DeviceDirectCommands();
    EXPECT_EQ(Commands(all.begin() + before, all.end()), (Commands{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));
    EXPECT_EQ(MessageQueue.Count, 0);
}

// Space held on a focused Go Pos sends the go-to once, at the release, whatever the repeats.
TEST_F(ManualKeyRepeat, SpaceHeldOnGoPosSendsItOnce)
{
    const size_t before = DeviceDirectCommands().size();
    int clicks = 0;
    InManualMode([&] {
        TDlg_ManualX* d = Dlg_ManualX;
        d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QApplication::setActiveWindow(d);
        QObject::connect(d->BN_GoPos, &QPushButton::clicked, d, [&clicks] { ++clicks; });
        d->BN_GoPos->setFocus();
        HoldSpace(d->windowHandle(), 12, [&] { DrainQueue(1); });
        EXPECT_TRUE(RunEventsUntil([&] { return clicks > 0; }));
        DrainQueue(1);
        EXPECT_FALSE(d->BN_GoPos->isDown());
    });
    EXPECT_EQ(clicks, 1);
    const Commands all = DeviceDirectCommands();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back().first, MCMD_START);  // the go-to is a single scan in its own mode
}

// An accelerator held down (Alt+A of "St&art") presses its button once, also when the desktop
// leaves the key's repeats unmarked.
TEST_F(ManualKeyRepeat, AnAcceleratorHeldWithUnmarkedRepeatsPressesItsButtonOnce)
{
    int clicks = 0;
    InManualMode([&] {
        TDlg_ManualX* d = Dlg_ManualX;
        d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QApplication::setActiveWindow(d);
        QObject::connect(d->BN_S_Start, &QPushButton::clicked, d, [&clicks] { ++clicks; });
        d->EB_TS_Angle->setFocus();
        QWindow* w = d->windowHandle();
        // The accelerator's click comes a moment after its key.
        const auto clickDone = [&] { return !d->BN_S_Start->isDown(); };
        quint64 t = 50000;
        PlatformPress(w, Qt::Key_Alt, t);
        PlatformPress(w, Qt::Key_A, t += 50, Qt::AltModifier);
        EXPECT_TRUE(RunEventsUntil([&] { return clicks > 0 && clickDone(); }));
        t += 250;
        for (int k = 0; k < 6; ++k, t += 33) {
            PlatformUnmarkedRepeat(w, Qt::Key_A, t, Qt::AltModifier);
            EXPECT_TRUE(RunEventsUntil(clickDone));
        }
        PlatformRelease(w, Qt::Key_A, t, Qt::AltModifier);
        PlatformRelease(w, Qt::Key_Alt, t + 30, Qt::AltModifier);
        EXPECT_TRUE(RunEventsUntil(clickDone));
    });
    EXPECT_EQ(clicks, 1);
}

// The same hold on a setup wizard's Teach, a button of another window that moves the scanner:
// it teaches once.
TEST_F(ManualKeyRepeat, SpaceHeldOnASetupWizardsTeachTeachesOnce)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    TDlg_Setup_1Tool_M1* wizard = Dlg_Setup_1Tool_M1;
    ASSERT_NE(wizard, nullptr);
    wizard->show();
    ASSERT_TRUE(wizard->BN_SU_Teach1->isEnabled());
    QApplication::setActiveWindow(wizard);
    int clicks = 0;
    QObject::connect(wizard->BN_SU_Teach1, &QPushButton::clicked, wizard, [&clicks] { ++clicks; });
    wizard->BN_SU_Teach1->setFocus();
    HoldSpace(wizard->windowHandle(), 12, [] {});
    EXPECT_TRUE(RunEventsUntil([&] { return clicks > 0; }));
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(MessageQueue.Count, 1);
    wizard->hide();
    MessageQueue = TMessageQueue{};
}

}  // namespace
