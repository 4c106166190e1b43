// The repeats of a held key that the platform delivers unmarked (a release and a press with one
// time stamp) reach the controls marked as auto-repeat; every other release reaches them
// unchanged and in its place among the other events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "testsupport/PlatformKeys.h"
#include "texts/ui/KeyRepeatFilter.h"

namespace {

using Log = std::vector<std::string>;

// A control that writes down what reaches it: "+Space@100" a press, "-Space@100" a release, with
// "r" after an auto-repeat; "mouse" a mouse press, "focus-out" the loss of the focus.
class Recorder final : public QWidget {
public:
    Recorder(QWidget* parent, Log& log) : QWidget(parent), log_(log) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* e) override { Note('+', e); }
    void keyReleaseEvent(QKeyEvent* e) override { Note('-', e); }
    void mousePressEvent(QMouseEvent*) override { log_.push_back("mouse"); }
    void focusOutEvent(QFocusEvent*) override { log_.push_back("focus-out"); }

private:
    void Note(char sign, QKeyEvent* e)
    {
        const std::string name = e->key() == Qt::Key_Space   ? "Space"
                                 : e->key() == Qt::Key_Shift ? "Shift"
                                                             : QKeySequence(e->key()).toString().toStdString();
        log_.push_back(sign + name + "@" + std::to_string(e->timestamp()) + (e->isAutoRepeat() ? "r" : ""));
        e->accept();
    }
    Log& log_;
};

// A window with two recording controls, the first with the focus, and the filter on the
// application as the program installs it.
class KeyRepeat : public ::testing::Test {
protected:
    Log log;
    QWidget window;
    Recorder* first = new Recorder(&window, log);
    Recorder* second = new Recorder(&window, log);
    KeyRepeatFilter filter;

    void SetUp() override
    {
        window.resize(200, 100);
        second->move(100, 0);
        window.show();
        QApplication::setActiveWindow(&window);
        first->setFocus();
        // What the showing set off is over before the keys come.
        QCoreApplication::processEvents();
        qApp->installEventFilter(&filter);
        log.clear();
    }
    void TearDown() override { qApp->removeEventFilter(&filter); }

    QWindow* Handle() { return window.windowHandle(); }
};

// One step of a sequence: a key event as the platform delivers it, or something else happening.
struct Step {
    enum Kind { Press, Release, MarkedPress, MarkedRelease, Mouse, FocusToSecond, Deactivate, GraceOver } kind;
    int key = Qt::Key_Space;
    quint64 at = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

Step P(quint64 at, int key = Qt::Key_Space, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return {Step::Press, key, at, mods};
}
Step R(quint64 at, int key = Qt::Key_Space, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return {Step::Release, key, at, mods};
}
Step MP(quint64 at) { return {Step::MarkedPress, Qt::Key_Space, at}; }
Step MR(quint64 at) { return {Step::MarkedRelease, Qt::Key_Space, at}; }
Step Other(Step::Kind kind) { return {kind}; }

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    Log delivered;
};

TEST_F(KeyRepeat, SequencesReachTheControlsAsTheKeysWereMeant)
{
    const Sequence sequences[] = {
        {"a press and its release, the grace time over",
         {P(100), R(400), Other(Step::GraceOver)},
         {"+Space@100", "-Space@400"}},
        {"a hold with unmarked repeats, then the release",
         {P(100), R(350), P(350), R(383), P(383), R(416), P(416), R(600), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350r", "+Space@350r", "-Space@383r", "+Space@383r", "-Space@416r", "+Space@416r",
          "-Space@600"}},
        {"a repeat's press stamped with the next millisecond",
         {P(100), R(350), P(351), R(600), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350r", "+Space@351r", "-Space@600"}},
        {"repeats the platform marked pass as they are",
         {P(100), MR(350), MP(350), MR(383), MP(383), R(500), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350r", "+Space@350r", "-Space@383r", "+Space@383r", "-Space@500"}},
        {"marked and unmarked repeats mixed",
         {P(100), MR(350), MP(350), R(383), P(383), MR(416), MP(416), R(500), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350r", "+Space@350r", "-Space@383r", "+Space@383r", "-Space@416r", "+Space@416r",
          "-Space@500"}},
        {"a real release, then a new press of the same key later",
         {P(100), R(200), P(260), R(300), Other(Step::GraceOver)},
         {"+Space@100", "-Space@200", "+Space@260", "-Space@300"}},
        {"a release and a new press two milliseconds apart",
         {P(100), R(200), P(202), R(300), Other(Step::GraceOver)},
         {"+Space@100", "-Space@200", "+Space@202", "-Space@300"}},
        {"the release of one key, the press of another at the same time",
         {P(100), R(200), P(200, Qt::Key_A), R(250, Qt::Key_A), Other(Step::GraceOver)},
         {"+Space@100", "-Space@200", "+A@200", "-A@250"}},
        {"a release, then the release of another key",
         {P(100), P(110, Qt::Key_A), R(200), R(200, Qt::Key_A), Other(Step::GraceOver)},
         {"+Space@100", "+A@110", "-Space@200", "-A@200"}},
        {"a repeat's press that comes after the grace time",
         {P(100), R(350), Other(Step::GraceOver), P(350), R(600), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350", "+Space@350r", "-Space@600"}},
        {"a modifier key held with unmarked repeats",
         {P(100, Qt::Key_Shift), R(350, Qt::Key_Shift, Qt::ShiftModifier), P(350, Qt::Key_Shift, Qt::ShiftModifier),
          R(500, Qt::Key_Shift, Qt::ShiftModifier), Other(Step::GraceOver)},
         {"+Shift@100", "-Shift@350r", "+Shift@350r", "-Shift@500"}},
        {"a key held under Shift with unmarked repeats",
         {P(100, Qt::Key_Shift), P(150, Qt::Key_Space, Qt::ShiftModifier), R(400, Qt::Key_Space, Qt::ShiftModifier),
          P(400, Qt::Key_Space, Qt::ShiftModifier), R(450, Qt::Key_Space, Qt::ShiftModifier),
          R(470, Qt::Key_Shift, Qt::ShiftModifier), Other(Step::GraceOver)},
         {"+Shift@100", "+Space@150", "-Space@400r", "+Space@400r", "-Space@450", "-Shift@470"}},
        {"a mouse press before the repeat's press",
         {P(100), R(350), Other(Step::Mouse), P(350), R(600), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350", "mouse", "+Space@350r", "-Space@600"}},
        {"the focus moves on between release and press",
         {P(100), R(350), Other(Step::FocusToSecond), P(350), R(600), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350", "focus-out", "+Space@350r", "-Space@600"}},
        {"the window deactivated after the release",
         {P(100), R(350), Other(Step::Deactivate), P(700), R(800), Other(Step::GraceOver)},
         {"+Space@100", "-Space@350", "deactivated", "+Space@700", "-Space@800"}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        first->setFocus();
        log.clear();
        for (const Step& step : s.steps) {
            switch (step.kind) {
            case Step::Press: PlatformPress(Handle(), step.key, step.at, step.mods); break;
            case Step::Release: PlatformRelease(Handle(), step.key, step.at, step.mods); break;
            case Step::MarkedPress: PlatformKey(Handle(), QEvent::KeyPress, step.key, step.at, step.mods, true); break;
            case Step::MarkedRelease:
                PlatformKey(Handle(), QEvent::KeyRelease, step.key, step.at, step.mods, true);
                break;
            case Step::Mouse: QTest::mousePress(first, Qt::LeftButton); break;
            case Step::FocusToSecond: second->setFocus(); break;
            case Step::Deactivate: {
                QEvent deactivate(QEvent::WindowDeactivate);
                QApplication::sendEvent(&window, &deactivate);
                log.push_back("deactivated");
                break;
            }
            case Step::GraceOver: filter.GraceTimeOver(); break;
            }
        }
        EXPECT_FALSE(filter.Holding());
        EXPECT_EQ(log, s.delivered);
    }
}

// The first half of a repeat waits only while its press may still come: the grace time's end
// delivers it without any further event.
TEST_F(KeyRepeat, AReleaseGoesOnWhenItsGraceTimeEnds)
{
    PlatformPress(Handle(), Qt::Key_Space, 100);
    PlatformRelease(Handle(), Qt::Key_Space, 200);
    EXPECT_EQ(log, (Log{"+Space@100"}));
    EXPECT_TRUE(filter.Holding());
    EXPECT_TRUE(RunEventsUntil([&] { return !filter.Holding(); }));
    EXPECT_EQ(log, (Log{"+Space@100", "-Space@200"}));
}

}  // namespace
