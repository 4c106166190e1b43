// Jog stepping driven by real mouse and key events on the step buttons.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "ManualFixture.h"
#include "Colors.h"
#include "TextEdit.h"
#include "testsupport/ButtonKeys.h"
#include "transfer/FunctionCommand.h"

namespace {

class Jog : public ManualWindowBase {
protected:
    bool WithDevice() override { return false; }

    void SetUp() override
    {
        ManualWindowBase::SetUp();
        d->FormActivate();
        d->show();
        d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QApplication::setActiveWindow(d);
        d->EB_StepSpeed->SetValue(20);
        d->M_Test->clear();
        MessageQueue = TMessageQueue{};
    }

    static void Press(QWidget* w, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(w, b, {}, w->rect().center());
    }
    static void Release(QWidget* w, Qt::MouseButton b = Qt::LeftButton, QPoint at = QPoint(-1, -1))
    {
        QTest::mouseRelease(w, b, {}, at.x() < 0 ? w->rect().center() : at);
    }
    // A key held down: its press, `repeats` auto-repeated presses (each with the auto-repeat
    // release the platform sends between them), and no release.
    static void Hold(QWidget* w, Qt::Key key, int repeats = 0, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w->setFocus();
        QTest::keyPress(w, key, mods);
        for (int k = 0; k < repeats; ++k) {
            QKeyEvent up(QEvent::KeyRelease, key, mods, QString(), true);
            QApplication::sendEvent(w, &up);
            QKeyEvent down(QEvent::KeyPress, key, mods, QString(), true);
            QApplication::sendEvent(w, &down);
        }
    }

    // Step commands queued so far: sub-command and speed byte.
    std::vector<std::pair<int, int>> Steps()
    {
        std::vector<std::pair<int, int>> out;
        for (const DeviceMessage& m : Queued()) out.emplace_back(m[4], m[5]);
        return out;
    }
    bool TraceHas(const char* line) const { return d->M_Test->toPlainText().contains(QString::fromLatin1(line)); }
    TColor Brush(QWidget* b) const
    {
        return b->property("brushColor").isValid() ? b->property("brushColor").toInt() : clBtnFace;
    }
    // The button shows a running step: its brush, or the colour it is drawn with, is green.
    bool ShowsMoving(QWidget* b) const
    {
        return Brush(b) == clGreen || b->palette().color(QPalette::Button) == ColorToQColor(clGreen, b->palette());
    }
    // Manual mode closed and opened again on the manual page.
    void Reopen()
    {
        d->close();
        d->FormActivate();
        d->show();
        d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QApplication::setActiveWindow(d);
        d->EB_StepSpeed->SetValue(20);
    }
};

using Steps_ = std::vector<std::pair<int, int>>;

TEST_F(Jog, MouseClickGivesOneStepAndOneStepStop)
{
    Press(d->BN_StepPos);
    EXPECT_EQ(StepState, 1);
    EXPECT_EQ(StepHeld, 1);
    EXPECT_FALSE(d->P_StepPos->isHidden());
    EXPECT_EQ(Brush(d->BN_StepPos), clGreen);
    Release(d->BN_StepPos);
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));
    EXPECT_EQ(StepState, 0);
    EXPECT_EQ(StepHeld, 0);
    EXPECT_TRUE(d->P_StepPos->isHidden());
    EXPECT_TRUE(d->P_StepNeg->isHidden());
    EXPECT_EQ(Brush(d->BN_StepPos), clBtnFace);
    // The click of that release ran (before the release) and started nothing.
    EXPECT_TRUE(TraceHas("BN_StepPosClick-Event"));
    EXPECT_FALSE(TraceHas("Kbd-Tipp-Start"));
}

TEST_F(Jog, MouseStepsInBothDirectionsAndWithOtherButtons)
{
    struct Case {
        TStepButton* button;
        Qt::MouseButton first, second;
        int sub;
    };
    const Case cases[] = {
        {d->BN_StepNeg, Qt::LeftButton, Qt::NoButton, MCMD_STEP_NEG},
        {d->BN_StepPos, Qt::RightButton, Qt::NoButton, MCMD_STEP_POS},
        // A second button while the step runs queues nothing; the first release ends the step
        // (and the second release finds no step).
        {d->BN_StepNeg, Qt::LeftButton, Qt::RightButton, MCMD_STEP_NEG},
    };
    for (const Case& c : cases) {
        MessageQueue = TMessageQueue{};
        Press(c.button, c.first);
        if (c.second != Qt::NoButton) Press(c.button, c.second);
        Release(c.button, c.first);
        if (c.second != Qt::NoButton) Release(c.button, c.second);
        EXPECT_EQ(Steps(), (Steps_{{c.sub, 20}, {MCMD_STEP_STOP, 0}}));
        EXPECT_EQ(StepState, 0);
    }
}

TEST_F(Jog, MouseReleasedElsewhereStillEndsTheStep)
{
    Press(d->BN_StepPos);
    Release(d->BN_StepPos, Qt::LeftButton, QPoint(-40, 200));
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));
    EXPECT_EQ(StepState, 0);
}

TEST_F(Jog, HeldKeyGivesOneStepAndAnyKeyReleaseEndsIt)
{
    Hold(d->BN_StepNeg, Qt::Key_Space, 5);
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_NEG, 20}}));
    EXPECT_EQ(StepState, 2);
    EXPECT_FALSE(d->P_StepNeg->isHidden());
    EXPECT_TRUE(TraceHas("Keyboard-Tipp-Start-negativ"));
    // The release of a key anywhere in the program ends the step; the click that the Space
    // key's release raises starts nothing.
    QTest::keyRelease(d->BN_StepNeg, Qt::Key_Space);
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_NEG, 20}, {MCMD_STEP_STOP, 0}}));
    EXPECT_EQ(StepState, 0);
    EXPECT_TRUE(d->P_StepNeg->isHidden());
    // The key step leaves the button held until a mouse release on a step button; its colour
    // went back with the step.
    EXPECT_EQ(StepHeld, 1);
    EXPECT_FALSE(ShowsMoving(d->BN_StepNeg));
    d->BN_StepPos->click();  // a click that comes without a key press
    EXPECT_EQ(MessageQueue.Count, 2);
    Press(d->BN_StepPos);
    Release(d->BN_StepPos);
    EXPECT_EQ(StepHeld, 0);
    MessageQueue = TMessageQueue{};
    d->BN_StepPos->click();
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_POS, 20}}));
    EXPECT_EQ(StepState, 2);
    EXPECT_TRUE(TraceHas("Kbd-Tipp-Start-positiv"));
}

// A step button is green while its step runs, and only then: however the step ends, both
// buttons are back to the button face, also after manual mode is closed and opened again.
TEST_F(Jog, TheMovingColourGoesBackWhenTheStepEnds)
{
    struct Case {
        const char* name;
        bool byKey;     // started by a Space press on the button, else by a mouse press
        bool positive;  // on Step +, else on Step -
        std::function<void(TStepButton* started, TStepButton* other)> end;
        Steps_ after = {};  // queued after the step and its stop
    };
    const Case cases[] = {
        {"Space released", true, true, [](TStepButton* b, TStepButton*) { QTest::keyRelease(b, Qt::Key_Space); }},
        {"a key released in another field", true, false,
         [this](TStepButton*, TStepButton*) { QTest::keyRelease(d->EB_Angle, Qt::Key_A); }},
        {"a mouse click on the same button", true, true,
         [](TStepButton* b, TStepButton*) {
             Press(b);
             Release(b);
         }},
        // The press takes the focus from the button, which ends the key step; the click is then a
        // mouse step of its own.
        {"a mouse click on the other button",
         true,
         false,
         [](TStepButton*, TStepButton* other) {
             Press(other);
             Release(other);
         },
         {{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}},
        {"manual mode closed", true, true, [this](TStepButton*, TStepButton*) { d->close(); }},
        {"mouse released", false, false, [](TStepButton* b, TStepButton*) { Release(b); }},
        {"manual mode closed during a mouse step", false, true, [this](TStepButton*, TStepButton*) { d->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStepButton* b = c.positive ? d->BN_StepPos : d->BN_StepNeg;
        TStepButton* other = c.positive ? d->BN_StepNeg : d->BN_StepPos;
        MessageQueue = TMessageQueue{};
        if (c.byKey) {
            b->setFocus();
            QTest::keyPress(b, Qt::Key_Space);
        } else {
            Press(b);
        }
        ASSERT_NE(StepState, 0);
        EXPECT_TRUE(ShowsMoving(b));
        c.end(b, other);
        EXPECT_EQ(StepState, 0);
        Steps_ expected = {{c.positive ? MCMD_STEP_POS : MCMD_STEP_NEG, 20}, {MCMD_STEP_STOP, 0}};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Steps(), expected);
        EXPECT_TRUE(d->P_StepPos->isHidden());
        EXPECT_TRUE(d->P_StepNeg->isHidden());
        EXPECT_FALSE(ShowsMoving(d->BN_StepPos));
        EXPECT_FALSE(ShowsMoving(d->BN_StepNeg));
        // Manual mode is closed and opened again, then the key or mouse button still down is let go.
        const bool mouseDown = QGuiApplication::mouseButtons() & Qt::LeftButton;
        Reopen();
        if (c.byKey) QTest::keyRelease(b, Qt::Key_Space);
        if (mouseDown) Release(b);
        EXPECT_FALSE(ShowsMoving(d->BN_StepPos));
        EXPECT_FALSE(ShowsMoving(d->BN_StepNeg));
        EXPECT_EQ(MessageQueue.Count, int(expected.size()));
    }
}

// A key step ends as at its key's release (step stop queued once, the button's colour back) as
// soon as the program can no longer see that release: manual mode's window deactivated, the
// program made inactive, another window taking the keyboard, or the focus leaving the button. The
// key's later release, wherever it lands, queues nothing more. A mouse step goes on through all of
// these until its mouse release.
TEST_F(Jog, AStepEndsWhenTheProgramCanNoLongerSeeItsKeyRelease)
{
    struct Way {
        const char* name;
        std::function<void(TStepButton* started, TStepButton* other)> leave;
    };
    const Way ways[] = {
        {"manual mode's window deactivated",
         [this](TStepButton*, TStepButton*) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(d, &deactivate);
         }},
        {"the program made inactive",
         [](TStepButton*, TStepButton*) {
             QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
             QApplication::sendEvent(qApp, &inactive);
         }},
        {"another program's window takes the keyboard",
         [](TStepButton*, TStepButton*) { QApplication::setActiveWindow(nullptr); }},
        {"the focus moves to another field", [this](TStepButton*, TStepButton*) { d->EB_StepSpeed->setFocus(); }},
        {"the focus moves to the other step button", [](TStepButton*, TStepButton* other) { other->setFocus(); }},
    };
    for (const Way& w : ways) {
        for (bool byKey : {true, false}) {
            for (bool positive : {true, false}) {
                SCOPED_TRACE(std::string(w.name) + (byKey ? ", key step on " : ", mouse step on ") +
                             (positive ? "Step +" : "Step -"));
                TStepButton* b = positive ? d->BN_StepPos : d->BN_StepNeg;
                TStepButton* other = positive ? d->BN_StepNeg : d->BN_StepPos;
                const int sub = positive ? MCMD_STEP_POS : MCMD_STEP_NEG;
                MessageQueue = TMessageQueue{};
                b->setFocus();
                if (byKey)
                    QTest::keyPress(b, Qt::Key_Space);
                else
                    Press(b);
                ASSERT_EQ(StepState, byKey ? 2 : 1);
                w.leave(b, other);
                if (byKey) {
                    EXPECT_EQ(Steps(), (Steps_{{sub, 20}, {MCMD_STEP_STOP, 0}}));
                    EXPECT_EQ(StepState, 0);
                    EXPECT_TRUE(d->P_StepPos->isHidden());
                    EXPECT_TRUE(d->P_StepNeg->isHidden());
                    EXPECT_FALSE(ShowsMoving(b));
                } else {
                    EXPECT_EQ(Steps(), (Steps_{{sub, 20}}));
                    EXPECT_EQ(StepState, 1);
                    EXPECT_TRUE(ShowsMoving(b));
                    Release(b);
                    EXPECT_EQ(Steps(), (Steps_{{sub, 20}, {MCMD_STEP_STOP, 0}}));
                }
                EXPECT_FALSE(ShowsMoving(d->BN_StepPos));
                EXPECT_FALSE(ShowsMoving(d->BN_StepNeg));
                // The program and its window are back; the key's release, now seen, moves nothing.
                QApplicationStateChangeEvent active(Qt::ApplicationActive);
                QApplication::sendEvent(qApp, &active);
                QApplication::setActiveWindow(d);
                d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
                if (byKey) QTest::keyRelease(b, Qt::Key_Space);
                EXPECT_EQ(MessageQueue.Count, 2);
                EXPECT_EQ(StepState, 0);
            }
        }
    }
}

TEST_F(Jog, KeyWithShiftStateStartsNothing)
{
    for (Qt::KeyboardModifiers mods : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier}) {
        Hold(d->BN_StepPos, Qt::Key_A, 0, mods);
        QTest::keyRelease(d->BN_StepPos, Qt::Key_A, mods);
    }
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(StepState, 0);
    EXPECT_TRUE(TraceHas("BN_StepNegKeyDown-Event"));
}

// Only the mouse and a plain key press on a focused step button move the axis: a key with a
// modifier, a lone modifier key, the caption's accelerator, a key that was already held when the
// focus came, and the click that the button itself makes of Space or Enter queue nothing.
TEST_F(Jog, NoModifiedOrRepeatedKeyAndNoAcceleratorMovesTheAxis)
{
    for (TStepButton* b : {d->BN_StepPos, d->BN_StepNeg}) {
        const Qt::Key accelerator = b == d->BN_StepPos ? Qt::Key_Plus : Qt::Key_Minus;
        std::vector<KeyCase> cases;
        // (A plain press steps, as it should, until its release.)
        for (const KeyCase& c : ModifiedPressKeys())
            if (!c.plainPressFirst) cases.push_back(c);
        for (const KeyCase& c : LoneModifierKeys()) cases.push_back(c);
        cases.push_back(Chord("Ctrl+A", Qt::Key_A, Qt::ControlModifier));
        cases.push_back({"the caption's accelerator",
                         {{true, Qt::Key_Alt, Qt::AltModifier},
                          {true, accelerator, Qt::AltModifier},
                          {false, accelerator, Qt::AltModifier},
                          {false, Qt::Key_Alt, Qt::NoModifier}}});
        cases.push_back({"an arrow key held while the focus moves onto the button",
                         {{true, Qt::Key_Down, Qt::NoModifier, true},
                          {false, Qt::Key_Down, Qt::NoModifier, true},
                          {true, Qt::Key_Down, Qt::NoModifier, true},
                          {false, Qt::Key_Down, Qt::NoModifier}}});
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(b->objectName().toStdString() + ": " + c.name);
            MessageQueue = TMessageQueue{};
            PlayKeys(b, c.steps);
            EXPECT_EQ(MessageQueue.Count, 0);
            EXPECT_EQ(StepState, 0);
            EXPECT_EQ(StepHeld, 0);
            EXPECT_TRUE(d->P_StepPos->isHidden());
            EXPECT_TRUE(d->P_StepNeg->isHidden());
            // No click is pending either (an accelerator's click would come a moment later).
            EXPECT_FALSE(b->isDown());
            // A failed case must not spill into the next one.
            b->setDown(false);
            StepState = 0;
            StepHeld = 0;
            d->P_StepPos->setVisible(false);
            d->P_StepNeg->setVisible(false);
        }
        // The accelerator takes the focus to its button, where a plain key then steps.
        d->EB_StepSpeed->setFocus();
        QTest::keyClick(d, accelerator, Qt::AltModifier);
        EXPECT_TRUE(b->hasFocus());
        MessageQueue = TMessageQueue{};
        QTest::keyPress(b, Qt::Key_Space);
        QTest::keyRelease(b, Qt::Key_Space);
        EXPECT_EQ(Steps(), (Steps_{{b == d->BN_StepPos ? MCMD_STEP_POS : MCMD_STEP_NEG, 20}, {MCMD_STEP_STOP, 0}}));
        Press(b);
        Release(b);
        MessageQueue = TMessageQueue{};
    }
}

TEST_F(Jog, KeyReleaseDoesNotEndAMouseStepButAMouseReleaseEndsAKeyStep)
{
    Press(d->BN_StepPos);
    QTest::keyClick(d->EB_Angle, Qt::Key_A);
    EXPECT_EQ(StepState, 1);
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_POS, 20}}));
    Release(d->BN_StepPos);
    EXPECT_EQ(StepState, 0);

    // A key step on Step - ; the mark lies over the button, yet the mouse reaches it.
    MessageQueue = TMessageQueue{};
    Hold(d->BN_StepNeg, Qt::Key_B);
    ASSERT_FALSE(d->P_StepNeg->isHidden());
    const QPoint centre = d->BN_StepNeg->geometry().center();
    EXPECT_EQ(d->TS_Single->childAt(centre), d->BN_StepNeg);
    Press(d->BN_StepNeg);
    Release(d->BN_StepNeg);
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_NEG, 20}, {MCMD_STEP_STOP, 0}}));
    EXPECT_EQ(StepState, 0);
    EXPECT_EQ(StepHeld, 0);
}

TEST_F(Jog, ActivationClearsTheHeldMarkAndKeepsARunningStep)
{
    Hold(d->BN_StepPos, Qt::Key_C);
    d->FormActivate();
    EXPECT_EQ(StepHeld, 0);
    EXPECT_EQ(StepState, 2);
    EXPECT_DOUBLE_EQ(d->EB_StepSpeed->GetValue(), 20.0);
}

TEST_F(Jog, ClosingTheWindowStopsARunningStep)
{
    Hold(d->BN_StepPos, Qt::Key_D);
    d->close();
    EXPECT_EQ(Steps(), (Steps_{{MCMD_STEP_POS, 20}, {MCMD_STEP_STOP, 0}}));
    EXPECT_EQ(StepState, 0);
    EXPECT_TRUE(d->P_StepPos->isHidden());
}

}  // namespace
