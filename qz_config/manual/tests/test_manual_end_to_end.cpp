// Manual mode from the main window's menu against the simulated device: teach of the single
// scan and of a stored function, KO and its reset, stepping, the trace log through the real file
// dialog, and the switch from the settings dialog.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include "ManualDeviceFixture.h"
#include "DevsimServer.h"
#include "FaultOptions.h"
#include "LinkFixture.h"
#include "link/HidTransport.h"
#include "Colors.h"
#include "RealFileDialogs.h"
#include "TextEdit.h"
#include "testsupport/ButtonKeys.h"
#include "editors/UDlg_Program.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusDisplay.h"
#include "manual/TraceLog.h"
#include "texts/ShowError.h"
#include "run/RunService.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"

namespace {

class ManualEndToEnd : public ManualDeviceBase {
protected:
    // No stop is owed any more, and the device has acknowledged the one that went out.
    static bool StopOwedIsAcknowledged()
    {
        return LinkState.StepStopsOwed.empty() && LinkState.StepAtDevice == 0 && !LinkState.AckPending;
    }
    // Ticks (each given time for a reconnection) until the link has taken the device as gone.
    bool UntilOffline()
    {
        for (int i = 0; i < 40 && LinkState.DeviceOnline; ++i) {
            Tick();
            HidWaitForActivity(20);
        }
        return LinkState.DeviceOnline == 0;
    }
    // Ticks until the device is back after a gap. While the device shows offline nothing counts
    // down, so a tick need not wait long for its answer; bounded in real time.
    bool UntilOnline()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!LinkState.DeviceOnline && std::chrono::steady_clock::now() < deadline) {
            Tick();
            WaitReport(50);
        }
        return LinkState.DeviceOnline != 0;
    }
    // Ticks, each once its answer is in, until `done` (at most 40).
    bool TickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 40 && !done(); ++i) {
            Tick();
            WaitReport(500);
        }
        return done();
    }
    // An owed stop went out to the device that answers now, and the device has acknowledged it.
    static bool OwedStopWentOut() { return LinkState.OwedStopSent && !LinkState.AckPending; }
    // Sub-commands of the direct commands `device` received since its record was last cleared.
    static std::vector<int> DirectCommandsOf(qzsim::DeviceModel& device)
    {
        return device.Locked([](qzsim::DeviceModel& m) {
            std::vector<int> subs;
            for (const auto& message : m.receivedMessages())
                if (message.command() == 0x02) subs.push_back(message.bytes[4]);
            return subs;
        });
    }
    // The simulator's fault written as on its command line.
    static qzsim::Fault FaultFrom(const std::string& spec)
    {
        qzsim::Fault fault;
        std::string error;
        EXPECT_TRUE(qzsim::ParseFault(spec, fault, &error)) << error;
        return fault;
    }

    void StoreFunctionOnDevice(uint16_t n, int32_t objectAngle, int32_t tolerance)
    {
        FunctionRecord f{};
        f.Used = 1;
        f.Mode = 1;
        f.ObjectAngle = objectAngle;
        f.TeachAngle = 27000;
        f.Tolerance = tolerance;
        f.NextFunction = -1;
        f.NextFunctionKO = -1;
        for (int32_t& l : f.Links) l = -1;
        std::array<uint8_t, qzsim::kPackedFunctionSize> packed{};
        PackFunctionRecord(f, packed.data());
        model->Locked([&](qzsim::DeviceModel&) {
            config->Store(n, packed);
            return 0;
        });
    }
};

// Escape closes manual mode as its close box does, from whichever field has the focus: the window
// ends its trace log, and the main window is back in front.
TEST_F(ManualEndToEnd, EscapeClosesManualModeAsItsCloseBoxDoes)
{
    for (auto page : {MANUAL_PAGE_SINGLE, MANUAL_PAGE_TRACE}) {
        SCOPED_TRACE(page);
        bool closed = false;
        InManualMode([&] {
            Rounds(2);
            Dlg_ManualX->PGC_ManualX->setCurrentIndex(page);
            TraceLogActive = 1;  // as after Start on the trace page
            QWidget* field = page == MANUAL_PAGE_SINGLE ? static_cast<QWidget*>(Dlg_ManualX->EB_TS_Angle)
                                                        : static_cast<QWidget*>(Dlg_ManualX->BN_Trc_StartTrace);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Escape);
            closed = !Dlg_ManualX->isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(TraceLogActive, 0);
        EXPECT_EQ(WindowMode, 1);
        EXPECT_TRUE(Frm_Main->isVisible());
    }
}

TEST_F(ManualEndToEnd, MenuOpensManualModeAndTheSingleScanTeachFillsTheObjectAngle)
{
    model->Locked([&](qzsim::DeviceModel&) { return run->toolAngle() = 12345; });
    bool inFront = false, mainHidden = false;
    double taught = 0;
    TColor ok = clBtnFace;
    QString selected;
    InManualMode([&] {
        inFront = WindowMode == 4 && ActiveStatusBar == nullptr;
        mainHidden = !Frm_Main->isVisible();
        Rounds(2);
        selected = Dlg_ManualX->P_InpSlctFunc->text();
        Dlg_ManualX->BN_S_Teach->click();
        RunUntil([] { return TeachResultTarget == -1; });
        taught = Dlg_ManualX->EB_TS_ObjectAngle->GetValue();
        ok = Dlg_ManualX->P_OK->Color();
    });
    EXPECT_TRUE(inFront);
    EXPECT_TRUE(mainHidden);
    EXPECT_NE(selected, "-----");
    EXPECT_DOUBLE_EQ(taught, 123.45);
    EXPECT_EQ(ok, clLightGreen);
    // The device ran the teach of the carried record.
    const auto commands = DeviceDirectCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().first, MCMD_TEACH);
    // Back in the main window.
    EXPECT_EQ(WindowMode, 1);
    EXPECT_EQ(ActiveStatusBar, Frm_Main->StatusBar1);
    EXPECT_TRUE(Frm_Main->isVisible());
    EXPECT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
    // The device has no function: the window said so once before it opened.
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, StatText(14));
}

TEST_F(ManualEndToEnd, StoredFunctionTeachThenKoIsLatchedUntilTheReset)
{
    StoreFunctionOnDevice(5, 0, 100);
    model->Locked([&](qzsim::DeviceModel&) { return run->toolAngle() = 9000; });
    int32_t taughtAngle = 0;
    bool koShown = false, koRed = false, koCleared = false, latchedOnDevice = false, latchCleared = false;
    InManualMode([&] {
        Rounds(1);
        Dlg_ManualX->STG_FuncTab->setCurrentCell(0, 1);
        Dlg_ManualX->BN_Teach->click();
        RunUntil([] { return TeachResultTarget == -1; });
        taughtAngle = CurrentImage.Functions[5].ObjectAngle;

        // The tool moved out of the taught tolerance: the start ends KO, which the device latches.
        model->Locked([&](qzsim::DeviceModel&) { return run->toolAngle() = 5000; });
        Dlg_ManualX->BN_START->click();
        RunUntil([&] { return !Dlg_ManualX->P_KO_Reset->isHidden(); });
        koShown = !Dlg_ManualX->P_KO_Reset->isHidden();
        koRed = Dlg_ManualX->P_KO->Color() == clRed;
        latchedOnDevice = model->Locked([&](qzsim::DeviceModel&) { return run->koLatched(); });
        Dlg_ManualX->BN_KO_Reset->click();
        RunUntil([&] { return Dlg_ManualX->P_KO->Color() == clBtnFace; });
        koCleared = Dlg_ManualX->P_KO->Color() == clBtnFace && Dlg_ManualX->P_KO_Reset->isHidden();
        latchCleared = !model->Locked([&](qzsim::DeviceModel&) { return run->koLatched(); });
    });
    EXPECT_EQ(taughtAngle, 9000);
    EXPECT_TRUE(koShown);
    EXPECT_TRUE(koRed);
    EXPECT_TRUE(latchedOnDevice);
    EXPECT_TRUE(koCleared);
    EXPECT_TRUE(latchCleared);
    const auto commands = DeviceDirectCommands();
    std::vector<int> subs;
    for (const auto& c : commands) subs.push_back(c.first);
    EXPECT_EQ(subs, (std::vector<int>{MCMD_TEACH, MCMD_START, MCMD_KO_RESET}));
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(ManualEndToEnd, KeyStepReachesTheDeviceAndItsReleaseStopsIt)
{
    bool steppingWhileHeld = false, stoppedAfterRelease = false;
    InManualMode([&] {
        Dlg_ManualX->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        Dlg_ManualX->BN_StepPos->setFocus();
        QTest::keyPress(Dlg_ManualX->BN_StepPos, Qt::Key_A);
        RunUntil([&] { return model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); }); });
        steppingWhileHeld = model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); });
        QTest::keyRelease(Dlg_ManualX->BN_StepPos, Qt::Key_A);
        RunUntil([&] { return !model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); }); });
        stoppedAfterRelease = !model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); });
    });
    EXPECT_TRUE(steppingWhileHeld);
    EXPECT_TRUE(stoppedAfterRelease);
    EXPECT_EQ(DeviceDirectCommands(), (std::vector<std::pair<int, int>>{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));
}

// Space held on a focused Step + while another program takes the keyboard: its release goes to
// that program, yet the axis stops as soon as manual mode's window is deactivated and the program
// is inactive. The device receives one step and one stop, nothing is left queued, the button has
// its normal colour; the release seen after coming back moves nothing. The same when the focus
// leaves the button while the key is held.
TEST_F(ManualEndToEnd, KeyStepStopsWhenAnotherProgramOrFieldTakesTheKeyboard)
{
    using Commands = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::function<void()> leave, back;
    };
    const Case cases[] = {
        {"another program's window in front",
         [] {
             QApplication::setActiveWindow(nullptr);
             QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
             QApplication::sendEvent(qApp, &inactive);
         },
         [] {
             QApplicationStateChangeEvent active(Qt::ApplicationActive);
             QApplication::sendEvent(qApp, &active);
             QApplication::setActiveWindow(Dlg_ManualX);
             Dlg_ManualX->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
             Dlg_ManualX->BN_StepPos->setFocus();
         }},
        {"the focus moved to the step speed", [] { Dlg_ManualX->EB_StepSpeed->setFocus(); }, [] {}},
    };
    const auto stepping = [&] { return model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); }); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t sent = DeviceDirectCommands().size();
        bool steppingWhileHeld = false, stoppedWithoutRelease = false;
        InManualMode([&] {
            TDlg_ManualX* d = OnSinglePage();
            d->BN_StepPos->setFocus();
            QTest::keyPress(d->BN_StepPos, Qt::Key_Space);
            steppingWhileHeld = RunUntil(stepping);
            c.leave();
            stoppedWithoutRelease = RunUntil([&] { return !stepping(); });
            EXPECT_EQ(MessageQueue.Count, 0);
            EXPECT_EQ(StepState, 0);
            EXPECT_TRUE(d->P_StepPos->isHidden());
            EXPECT_NE(d->BN_StepPos->property("brushColor").toInt(), clGreen);
            EXPECT_EQ(d->BN_StepPos->palette().color(QPalette::Button), QPalette().color(QPalette::Button));
            c.back();
            QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Space);
            Rounds(2);
            EXPECT_FALSE(stepping());
        });
        DrainQueue(1);
        EXPECT_TRUE(steppingWhileHeld);
        EXPECT_TRUE(stoppedWithoutRelease);
        const Commands all = DeviceDirectCommands();
        EXPECT_EQ(Commands(all.begin() + sent, all.end()), (Commands{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));
    }
}

// A step (by key or by mouse) runs when the device falls silent, and its release falls into the
// gap: while the link still waits for an answer, or once it has taken the device as gone. The
// device does not come back by itself to a stop: once it answers again, the first command it
// receives is a step stop, no new step starts, and the axis stands. The button has its normal
// colour from the moment the link went down.
TEST_F(ManualEndToEnd, AStepWhoseReleaseFallsIntoALinkGapIsStoppedOnceTheDeviceIsBack)
{
    struct Case {
        const char* name;
        bool mouse;
        bool releaseWhenDown;
    };
    const Case cases[] = {
        {"key, released while the link waits", false, false},
        {"key, released once the link is down", false, true},
        {"mouse, released while the link waits", true, false},
        {"mouse, released once the link is down", true, true},
    };
    const auto stepping = [&] { return model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); }); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool steppingWhileHeld = false, endedWhenDown = false, stoppedAfterwards = false;
        std::vector<int> commandsAfterBack;  // sub-commands of the direct commands, in order
        InManualMode([&] {
            TDlg_ManualX* d = OnSinglePage();
            QPushButton* button = d->BN_StepPos;
            const QPoint at = button->rect().center();
            if (c.mouse) {
                QTest::mousePress(button, Qt::LeftButton, {}, at);
            } else {
                button->setFocus();
                QTest::keyPress(button, Qt::Key_Space);
            }
            steppingWhileHeld = RunUntil(stepping);
            const auto release = [&] {
                if (c.mouse)
                    QTest::mouseRelease(button, Qt::LeftButton, {}, at);
                else
                    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Space);
            };

            // Nothing outstanding: the device's last answer is in.
            DrainQueue(1);
            ASSERT_EQ(LinkState.StatusAnswerPending + LinkState.AckPending, 0);
            // The device takes every request from now on and answers none.
            ClearReceived();
            FallSilent();
            size_t requests = 1;
            Tick();  // the status request that stays unanswered
            if (!c.releaseWhenDown) release();
            for (int i = 0; i < 12 && LinkState.DeviceOnline; ++i) Tick();
            ASSERT_EQ(LinkState.DeviceOnline, 0);
            endedWhenDown =
                StepState == 0 && d->BN_StepPos->property("brushColor").toInt() != clGreen && d->P_StepPos->isHidden();
            if (c.releaseWhenDown) {
                Tick();  // the link asks again, and this request too stays unanswered
                ++requests;
                release();
                for (int i = 0; i < 12 && LinkState.StatusAnswerPending; ++i) Tick();
                ASSERT_EQ(LinkState.StatusAnswerPending, 0);
            }
            // Every request of the gap has reached the device, so none is answered late.
            ASSERT_TRUE(WaitReceived(requests));

            ClearReceived();
            model->ClearFaults();
            ASSERT_TRUE(RunUntil([] { return LinkState.DeviceOnline != 0; }));
            // Status rounds, each once every acknowledge is in: the device has taken what went out.
            for (int i = 0; i < 3; ++i) DrainQueue(1);
            model->Locked([&](qzsim::DeviceModel& m) {
                for (const auto& message : m.receivedMessages())
                    if (message.command() == 0x02) commandsAfterBack.push_back(message.bytes[4]);
                return 0;
            });
            stoppedAfterwards = !stepping();
            EXPECT_EQ(StepState, 0);
            EXPECT_EQ(MessageQueue.Count, 0);
            EXPECT_NE(d->BN_StepPos->property("brushColor").toInt(), clGreen);
        });
        EXPECT_TRUE(steppingWhileHeld);
        EXPECT_TRUE(endedWhenDown);
        EXPECT_EQ(commandsAfterBack.empty() ? -1 : commandsAfterBack.front(), MCMD_STEP_STOP);
        for (int sub : commandsAfterBack) EXPECT_NE(sub, MCMD_STEP_POS);
        EXPECT_TRUE(stoppedAfterwards);
        DrainQueue(1);
    }
}

// Go Pos clicked while Space holds a step on the focused Step +: the focus change ends the
// keyboard step, and its stop goes out before the Go Pos. At the wire: step, stop, Go Pos; the
// axis does not step on.
TEST_F(ManualEndToEnd, GoPosDuringAKeyboardStepKeepsTheStepsStop)
{
    const auto stepping = [&] { return model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); }); };
    const size_t before = DeviceDirectCommands().size();
    bool steppedOn = true;
    InManualMode([&] {
        TDlg_ManualX* d = OnSinglePage();
        d->BN_StepPos->setFocus();
        QTest::keyPress(d->BN_StepPos, Qt::Key_Space);
        ASSERT_TRUE(RunUntil(stepping));
        QTest::mouseClick(d->BN_GoPos, Qt::LeftButton);
        DrainQueue(2);
        steppedOn = stepping();
        if (QWidget* focused = QApplication::focusWidget()) QTest::keyRelease(focused, Qt::Key_Space);
        DrainQueue(1);
    });
    const auto all = DeviceDirectCommands();
    std::vector<int> subs;
    for (size_t i = before; i < all.size(); ++i) subs.push_back(all[i].first);
    EXPECT_EQ(subs, (std::vector<int>{MCMD_STEP_POS, MCMD_STEP_STOP, MCMD_START}));
    EXPECT_FALSE(steppedOn);
}

// While the program shows the device offline, the motion buttons send nothing: a step pressed
// and let go and a Go Pos clicked during the gap never reach the device, which here keeps and
// carries out every request but answers none until long after, and the axis stands where it
// stood.
TEST_F(ManualEndToEnd, MotionButtonsPressedWhileOfflineSendNothing)
{
    int32_t angleBefore = 0, angleAfter = 0;
    std::vector<int> sentWhileOffline;
    InManualMode([&] {
        TDlg_ManualX* d = OnSinglePage();
        DrainQueue(1);
        angleBefore = model->Locked([](qzsim::DeviceModel& m) { return m.status().currentAngle; });
        qzsim::Fault late;
        late.kind = qzsim::FaultKind::Late;
        late.count = -1;
        late.delay = std::chrono::hours(1);
        model->AddFault(late);
        for (int i = 0; i < 12 && LinkState.DeviceOnline; ++i) Tick();
        ASSERT_EQ(LinkState.DeviceOnline, 0);
        for (int i = 0; i < 12 && LinkState.StatusAnswerPending; ++i) Tick();
        ClearReceived();
        const uint8_t sequence = HidSequence;
        const QPoint at = d->BN_StepPos->rect().center();
        QTest::mousePress(d->BN_StepPos, Qt::LeftButton, {}, at);
        Tick();
        QTest::mouseRelease(d->BN_StepPos, Qt::LeftButton, {}, at);
        Tick();
        for (int i = 0; i < 12 && LinkState.StatusAnswerPending; ++i) Tick();
        QTest::mouseClick(d->BN_GoPos, Qt::LeftButton);
        for (int i = 0; i < 3; ++i) Tick();
        // Every request of the gap has reached the device.
        ASSERT_TRUE(WaitReceived(uint8_t(HidSequence - sequence)));
        model->Locked([&](qzsim::DeviceModel& m) {
            for (const auto& message : m.receivedMessages())
                if (message.command() == 0x02) sentWhileOffline.push_back(message.bytes[4]);
            return 0;
        });
        model->ClearFaults();
        ASSERT_TRUE(RunUntil([] { return LinkState.DeviceOnline != 0; }));
        DrainQueue(3);
        angleAfter = model->Locked([](qzsim::DeviceModel& m) { return m.status().currentAngle; });
    });
    for (int sub : sentWhileOffline) {
        EXPECT_NE(sub, MCMD_STEP_POS);
        EXPECT_NE(sub, MCMD_START);
    }
    EXPECT_EQ(angleAfter, angleBefore);
}

// The device leaves the bus while the program shows it online, and a command is queued before
// the main loop has noticed: the send fails, and the loop takes the device as gone within its
// usual ticks, with the queue dropped, instead of showing the last values as online. The Go Pos
// never reaches the device when it is back; a stop still owed goes out first then.
TEST_F(ManualEndToEnd, ACommandThatCannotBeSentTakesTheDeviceOffline)
{
    for (bool owedStop : {false, true}) {
        SCOPED_TRACE(owedStop ? "the owed step stop" : "a Go Pos");
        bool wentOffline = false, queueDropped = false;
        std::vector<int> commandsAfterBack;
        const size_t before = DeviceDirectCommands().size();
        InManualMode([&] {
            TDlg_ManualX* d = OnSinglePage();
            DrainQueue(1);
            ASSERT_EQ(LinkState.StatusAnswerPending + LinkState.AckPending, 0);
            server->Unplug();
            ASSERT_TRUE(LinkFixture::Eventually([] { return HidConnected.load() == 0; }, 10000));
            if (owedStop) {
                // A step that a gap cut off, owed its stop by the device now answering again.
                LinkState.StepStopsOwed = {DeviceIdentityKey()};
            }
            QTest::mouseClick(d->BN_GoPos, Qt::LeftButton);
            for (int i = 0; i < 12 && LinkState.DeviceOnline; ++i) Tick();
            wentOffline = LinkState.DeviceOnline == 0;
            Tick();
            queueDropped = MessageQueue.Count == 0;
            server->Replug();
            ASSERT_TRUE(RunUntil([] { return LinkState.DeviceOnline != 0; }));
            ASSERT_TRUE(RunUntil(StopOwedIsAcknowledged));
            DrainQueue(2);
        });
        const auto all = DeviceDirectCommands();
        for (size_t i = before; i < all.size(); ++i) commandsAfterBack.push_back(all[i].first);
        EXPECT_TRUE(wentOffline);
        EXPECT_TRUE(queueDropped);
        EXPECT_EQ(commandsAfterBack, owedStop ? std::vector<int>{MCMD_STEP_STOP} : std::vector<int>{});
        EXPECT_TRUE(LinkState.StepStopsOwed.empty());
    }
}

// A step runs when its device leaves the bus, and another device (another serial number) answers
// in its place: that device gets no stop, and the stop owed goes to the stepping device, first of
// all, when it is back. The release that came meanwhile moves nothing.
TEST_F(ManualEndToEnd, TheStopOwedToASteppingDeviceGoesToItAloneWhenAnotherAnswersMeanwhile)
{
    const auto stepping = [&] { return model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); }); };
    qzsim::DeviceProfile otherProfile = qzsim::MakeProfile("standard");
    otherProfile.controlUnitId = 1234567090;
    qzsim::DeviceModel other(otherProfile);
    qzsim::DevsimServer otherServer(other, qzsim::DevsimServer::DefaultSocketPath());
    std::string error;
    ASSERT_TRUE(otherServer.Start(&error)) << error;
    std::vector<int> toOther, toSteppingAfterBack;
    bool stoppedAtLast = false;
    InManualMode([&] {
        TDlg_ManualX* d = OnSinglePage();
        const QPoint at = d->BN_StepPos->rect().center();
        QTest::mousePress(d->BN_StepPos, Qt::LeftButton, {}, at);
        ASSERT_TRUE(RunUntil(stepping));
        // The stepping device leaves the bus; the button is let go while the link is down.
        server->Unplug();
        ASSERT_TRUE(UntilOffline());
        QTest::mouseRelease(d->BN_StepPos, Qt::LeftButton, {}, at);
        // The other device comes and answers.
        ::setenv("QZ_DEVSIM", otherServer.path().c_str(), 1);
        ASSERT_TRUE(RunUntil([] { return LinkState.DeviceOnline != 0; }));
        DrainQueue(3);
        toOther = DirectCommandsOf(other);
        // The stepping device is back in its place.
        otherServer.Unplug();
        ASSERT_TRUE(UntilOffline());
        ClearReceived();
        ::setenv("QZ_DEVSIM", server->path().c_str(), 1);
        server->Replug();
        ASSERT_TRUE(RunUntil([] { return LinkState.DeviceOnline != 0; }));
        ASSERT_TRUE(RunUntil(StopOwedIsAcknowledged));
        DrainQueue(1);
        toSteppingAfterBack = DirectCommandsOf(*model);
        stoppedAtLast = !stepping();
    });
    otherServer.Stop();
    EXPECT_EQ(toOther, std::vector<int>{});
    EXPECT_EQ(toSteppingAfterBack, std::vector<int>{MCMD_STEP_STOP});
    EXPECT_TRUE(stoppedAtLast);
}

// A step runs when its device leaves the bus, and when the device is back one read of its
// identity fails (a block refused, a parameter answered with an answer of another type): nothing
// shows it to be another device, so the stop owed goes to it first of all and the axis stands.
// Its acknowledge does not settle the debt, as the device was not known to be the stepping one:
// at its next return, identified, it gets the stop once more, and that one settles it.
TEST_F(ManualEndToEnd, TheOwedStopGoesOutWhenTheReturningDevicesIdentityCannotBeRead)
{
    const char* const faults[] = {"error,cmd=0x2A,id=15", "foreign,cmd=0x23,id=75"};
    for (const char* spec : faults) {
        SCOPED_TRACE(spec);
        std::vector<int> atTheFailedRead, atTheNextReturn;
        bool readFailed = false, stoppedAtTheFailedRead = false, owedAfterIt = false;
        InManualMode([&] {
            TDlg_ManualX* d = OnSinglePage();
            DrainQueue(1);
            const QPoint at = d->BN_StepPos->rect().center();
            QTest::mousePress(d->BN_StepPos, Qt::LeftButton, {}, at);
            ASSERT_TRUE(RunUntil([&] { return Stepping(); }));
            server->Unplug();
            ASSERT_TRUE(UntilOffline());
            QTest::mouseRelease(d->BN_StepPos, Qt::LeftButton, {}, at);
            // Back, with one read of its identity failing.
            model->AddFault(FaultFrom(spec));
            ClearReceived();
            server->Replug();
            ASSERT_TRUE(UntilOnline());
            readFailed = DeviceHwCode == kUnknownHwCode || ControlUnitIdNumbers[0] == "-----";
            ASSERT_TRUE(TickUntil(OwedStopWentOut));
            DrainQueue(1);
            stoppedAtTheFailedRead = !Stepping();
            atTheFailedRead = DirectCommandsOf(*model);
            owedAfterIt = !LinkState.StepStopsOwed.empty();
            // Back once more, identified.
            server->Unplug();
            ASSERT_TRUE(UntilOffline());
            ClearReceived();
            server->Replug();
            ASSERT_TRUE(UntilOnline());
            ASSERT_TRUE(TickUntil(StopOwedIsAcknowledged));
            DrainQueue(1);
            atTheNextReturn = DirectCommandsOf(*model);
        });
        EXPECT_TRUE(readFailed);
        EXPECT_TRUE(stoppedAtTheFailedRead);
        EXPECT_EQ(atTheFailedRead, std::vector<int>{MCMD_STEP_STOP});
        EXPECT_TRUE(owedAfterIt);
        EXPECT_EQ(atTheNextReturn, std::vector<int>{MCMD_STEP_STOP});
        EXPECT_TRUE(LinkState.StepStopsOwed.empty());
        EXPECT_FALSE(Stepping());
    }
}

// A step's acknowledge comes so late that the link has taken the device as gone meanwhile, and
// it takes the place of the answer to the status request that the link sends while the device
// shows offline (the transport keeps the newest report only). The device answers, so it is back
// at the next tick, and that tick waits for nothing that cannot come: the identity is read at
// that edge, and the stop owed goes out within the next status rounds. The link's clock runs half
// a second at every look while an answer of the main loop is awaited, so a wait shows as time.
TEST_F(ManualEndToEnd, AStepsLateAcknowledgeInPlaceOfAStatusAnswerFreezesNothing)
{
    SetTickSource([this] { return now.fetch_add(LinkState.StatusAnswerPending || LinkState.AckPending ? 500 : 0); });
    uint32_t edgeTickTime = 0;
    bool back = false, identityRead = false, stopped = false;
    std::vector<int> afterBack;
    InManualMode([&] {
        TDlg_ManualX* d = OnSinglePage();
        DrainQueue(1);
        model->AddFault(FaultFrom("late,cmd=2,id=3,delay=2600"));
        const QPoint at = d->BN_StepPos->rect().center();
        QTest::mousePress(d->BN_StepPos, Qt::LeftButton, {}, at);
        Tick();  // the step goes out; its acknowledge takes 2.6 s
        ASSERT_TRUE(LinkFixture::Eventually([&] { return Stepping(); }));
        for (int i = 0; i < 12 && LinkState.DeviceOnline; ++i) Tick();
        ASSERT_EQ(LinkState.DeviceOnline, 0);
        QTest::mouseRelease(d->BN_StepPos, Qt::LeftButton, {}, at);
        // The status request of the offline loop, answered after the tick has looked.
        model->AddFault(FaultFrom("late,cmd=0x21,delay=300"));
        const uint64_t received = HidReportsReceived;
        Tick();
        ASSERT_EQ(LinkState.StatusAnswerPending, 1);
        // Its answer, and the late acknowledge in its place.
        ASSERT_TRUE(LinkFixture::Eventually([&] { return HidReportsReceived.load() >= received + 2; }, 10000));
        ClearReceived();
        const uint32_t before = now;
        Tick();
        edgeTickTime = now - before;
        back = LinkState.DeviceAvailable != 0;
        for (uint8_t command : ReceivedCommands()) identityRead = identityRead || command == 0x2A;
        ClearReceived();
        ASSERT_TRUE(TickUntil(StopOwedIsAcknowledged));
        DrainQueue(1);
        afterBack = DirectCommandsOf(*model);
        stopped = !Stepping();
    });
    EXPECT_TRUE(back);
    EXPECT_LT(edgeTickTime, 1200u);  // the ten ticks of 120 ms the loop itself gives an answer
    EXPECT_TRUE(identityRead);
    EXPECT_EQ(afterBack.empty() ? -1 : afterBack.front(), MCMD_STEP_STOP);
    EXPECT_TRUE(stopped);
}

// Keys that leave manual mode or move the focus on (Escape, Tab, Back-tab) typed on a focused
// step button start no step: nothing is queued and the device receives nothing, also when the
// window closes at once. The technician's way first: a mouse jog, then a click into the step
// speed and Tab onto Step +, then Escape; a held Space still steps afterwards.
TEST_F(ManualEndToEnd, KeysThatLeaveTheWindowOrMoveTheFocusNeverMoveTheAxis)
{
    using Commands = std::vector<std::pair<int, int>>;
    const size_t before = DeviceDirectCommands().size();
    InManualMode([&] {
        Rounds(1);
        TDlg_ManualX* d = OnSinglePage();
        QTest::mousePress(d->BN_StepPos, Qt::LeftButton, {}, d->BN_StepPos->rect().center());
        QTest::mouseRelease(d->BN_StepPos, Qt::LeftButton, {}, d->BN_StepPos->rect().center());
        DrainQueue(1);
        QTest::mouseClick(d->EB_StepSpeed, Qt::LeftButton);
        PlayKeys(d->EB_StepSpeed, {{true, Qt::Key_Tab}, {false, Qt::Key_Tab}});
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, d->BN_StepPos);
        if (focused) PlayKeys(focused, {{true, Qt::Key_Escape}, {false, Qt::Key_Escape}});
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(MessageQueue.Count, 0);
    });
    DrainQueue(1);
    const Commands all = DeviceDirectCommands();
    EXPECT_EQ(Commands(all.begin() + before, all.end()), (Commands{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));

    const std::vector<KeyCase> keys = {
        {"Escape", {{true, Qt::Key_Escape}, {false, Qt::Key_Escape}}},
        {"Tab", {{true, Qt::Key_Tab}, {false, Qt::Key_Tab}}},
        Chord("Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier),
        {"Back-tab without Shift", {{true, Qt::Key_Backtab}, {false, Qt::Key_Backtab}}},
    };
    for (bool positive : {true, false}) {
        for (const KeyCase& c : keys) {
            SCOPED_TRACE(std::string(positive ? "Step +: " : "Step -: ") + c.name);
            const size_t sent = DeviceDirectCommands().size();
            InManualMode([&] {
                Rounds(1);
                Dlg_ManualX->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
                ASSERT_EQ(MessageQueue.Count, 0);
                PlayKeys(positive ? Dlg_ManualX->BN_StepPos : Dlg_ManualX->BN_StepNeg, c.steps);
                EXPECT_EQ(MessageQueue.Count, 0);
                EXPECT_EQ(StepState, 0);
                EXPECT_TRUE(Dlg_ManualX->P_StepPos->isHidden());
                EXPECT_TRUE(Dlg_ManualX->P_StepNeg->isHidden());
            });
            DrainQueue(1);
            EXPECT_EQ(DeviceDirectCommands().size(), sent);
        }
    }

    // Space held on a focused step button still steps until its release.
    const size_t sent = DeviceDirectCommands().size();
    InManualMode([&] {
        Rounds(1);
        Dlg_ManualX->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        Dlg_ManualX->BN_StepNeg->setFocus();
        QTest::keyPress(Dlg_ManualX->BN_StepNeg, Qt::Key_Space);
        DrainQueue(1);
        QTest::keyRelease(Dlg_ManualX->BN_StepNeg, Qt::Key_Space);
        DrainQueue(1);
    });
    const Commands after = DeviceDirectCommands();
    EXPECT_EQ(Commands(after.begin() + sent, after.end()), (Commands{{MCMD_STEP_NEG, 20}, {MCMD_STEP_STOP, 0}}));
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace page as a technician uses it: the first log of an empty TRACE folder is started by
// typing a new name into the file dialog, each result reaches the file while the page is shown,
// and the same name typed again goes on after its last line. A name that is a planted link, or
// one in a folder that does not exist, is refused with the trace page's error and nothing is
// written.
TEST_F(ManualEndToEnd, TraceLogStartsWithANewNameAndWritesEachResultAtOnce)
{
    StoreFunctionOnDevice(5, 4321, 100);
    model->Locked([&](qzsim::DeviceModel&) { return run->toolAngle() = 4321; });
    const std::string folder = appDir + "/TRACE";
    std::filesystem::create_directories(folder);
    const std::string elsewhere = appDir + "/elsewhere.txt";
    std::ofstream(elsewhere, std::ios::binary) << "kept\r\n";
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/linked.TRC").c_str()), 0);
    RealFileDialogs dialogs(*prompts);

    struct Start {
        std::shared_ptr<FileDialogVisit> visit;
        bool back = false;  // the window became the active one again
        bool active = false;
        int page = -1;
    };
    std::vector<Start> starts;
    std::string firstLine, continued;
    int pageAtFirstLine = -1;
    int32_t numberAfterReopen = -1;
    QString info;
    std::vector<std::u16string> errors;
    auto startTrace = [&](const QString& typed) {
        Start start;
        start.visit = TypeIntoNextFileDialog(typed);
        QTest::mouseClick(Dlg_ManualX->BN_Trc_StartTrace, Qt::LeftButton);
        // The desktop gives the window the focus back once the dialog is gone.
        Dlg_ManualX->activateWindow();
        start.back = QTest::qWaitForWindowActive(Dlg_ManualX);
        start.active = TraceLogActive != 0;
        start.page = Dlg_ManualX->PGC_ManualX->currentIndex();
        starts.push_back(start);
    };
    InManualMode([&] {
        Rounds(1);
        QTabBar* tabs = Dlg_ManualX->PGC_ManualX->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(MANUAL_PAGE_TRACE).center());
        startTrace("first");
        info = Dlg_ManualX->L_TraceInfo->text();

        // A run of the function: its result line is in the file at once.
        QTest::mouseClick(Dlg_ManualX->BN_Trc_Start, Qt::LeftButton);
        RunUntil([&] { return !FileText(folder + "/first.TRC").empty(); });
        firstLine = FileText(folder + "/first.TRC");
        pageAtFirstLine = Dlg_ManualX->PGC_ManualX->currentIndex();

        // Stopped and started again on the same name: the numbering goes on.
        QTest::mouseClick(Dlg_ManualX->BN_Trc_StopTrace, Qt::LeftButton);
        startTrace("first");
        numberAfterReopen = TraceLineNumber;
        QTest::mouseClick(Dlg_ManualX->BN_Trc_Start, Qt::LeftButton);
        RunUntil([&] { return FileText(folder + "/first.TRC").size() > firstLine.size(); });
        continued = FileText(folder + "/first.TRC");
        QTest::mouseClick(Dlg_ManualX->BN_Trc_StopTrace, Qt::LeftButton);

        // Names the log cannot be written under.
        prompts->Clear();
        startTrace("linked");
        startTrace("missing/first");
        for (const auto& shown : prompts->shown) errors.push_back(shown.text);
    });

    ASSERT_EQ(starts.size(), 4u);
    for (const Start& s : starts) {
        ASSERT_TRUE(s.visit->opened);
        EXPECT_EQ(s.visit->folder.toStdString(), std::filesystem::canonical(folder).string());
        EXPECT_TRUE(s.visit->refusals.isEmpty()) << s.visit->refusals.join('\n').toStdString();
        EXPECT_TRUE(s.visit->accepted);
        EXPECT_TRUE(s.back);
        EXPECT_EQ(s.page, MANUAL_PAGE_TRACE) << "the trace page stays in front";
    }
    EXPECT_TRUE(starts[0].active);
    EXPECT_EQ(info.toStdString(), "Trace-File: first.TRC");
    EXPECT_EQ(pageAtFirstLine, MANUAL_PAGE_TRACE);
    EXPECT_EQ(firstLine, "     0     5      43.21          OK 00 \r\n");
    EXPECT_TRUE(starts[1].active);
    EXPECT_EQ(numberAfterReopen, 1);
    EXPECT_EQ(continued, firstLine + "     1     5      43.21          OK 00 \r\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/first"));

    EXPECT_FALSE(starts[2].active);
    EXPECT_FALSE(starts[3].active);
    const std::u16string cannotOpen = BuildErrorMessage(ErrorInfo{11, KIND_ERROR, ERR_HOST, 0, 0, 0});
    EXPECT_EQ(errors, (std::vector<std::u16string>{cannotOpen, cannotOpen}));
    EXPECT_EQ(FileText(elsewhere), "kept\r\n") << "nothing written through the link";
    EXPECT_FALSE(std::filesystem::exists(appDir + "/TRACE/missing"));
}

TEST_F(ManualEndToEnd, SwitchFromTheSettingsDialogComesBackToItsRunningDialog)
{
    StoreFunctionOnDevice(2, 0, 100);
    ASSERT_TRUE(UploadConfiguration(&GlobalErrorInfo));
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    ClearReceived();
    QString title;
    bool programDisabled = false, settingsHidden = false;
    bool settingsBack = false, closedSettings = false;
    int result = -1;
    QTimer::singleShot(0, Dlg_Program, [&] {
        // The settings dialog's switch, without unsaved changes (no question before it): its flag
        // set, the main window's command called.
        CopyFormToImage(Dlg_Program, &CurrentImage);
        SavedImage = CurrentImage;
        InManualMode(
            [&] {
                title = Dlg_ManualX->windowTitle();
                programDisabled = !Dlg_ManualX->BN_Program->isEnabled();
                settingsHidden = !Dlg_Program->isVisible();
            },
            [] { Dlg_Program->BN_ManualModeClick(); });
        settingsBack = Dlg_Program->isVisible() && WindowMode == 2 && ActiveStatusBar == Dlg_Program->StatusBar1 &&
                       ManualModeRequest == 0;
        // The settings dialog's modal run is still going: it ends with its own close.
        QTimer::singleShot(0, Dlg_Program, [&] {
            closedSettings = true;
            Dlg_Program->done(QDialog::Accepted);
        });
    });
    result = Dlg_Program->ShowModal();
    EXPECT_EQ(title, ToQString(GetDiskText(145, true)) + " / " + ToQString(GetDiskText(146, true)) +
                         " / Controller / " + ToQString(GetDiskText(7, true)));
    EXPECT_TRUE(programDisabled);
    EXPECT_TRUE(settingsHidden);
    EXPECT_TRUE(settingsBack);
    EXPECT_TRUE(closedSettings);
    EXPECT_EQ(result, QDialog::Accepted);
    // No upload: no function entry was read again (the scanner list, built on the way in, reads
    // device parameters and scanner sets, so parameter reads alone do not tell an upload).
    for (uint8_t command : ReceivedCommands()) EXPECT_NE(command, 0x24);
}

}  // namespace
