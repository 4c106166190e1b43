// The repeats of a held key that the platform delivers unmarked (a release and a press with one
// time stamp) reach the controls marked as auto-repeat; every other release reaches them
// unchanged and in its place among the other events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/PlatformKeys.h"
#include "texts/ui/KeyRepeatFilter.h"

namespace {

using Log = std::vector<std::string>;

std::string KeyName(const QKeyEvent* e)
{
    const std::string name = e->key() == Qt::Key_Space   ? "Space"
                             : e->key() == Qt::Key_Shift ? "Shift"
                                                         : QKeySequence(e->key()).toString().toStdString();
    return name + "@" + std::to_string(e->timestamp());
}

// A control that writes down what reaches it: "+Space@100" a press, "-Space@100" a release, with
// "r" after an auto-repeat and "hidden" after one that reached it hidden; "mouse" a mouse press,
// "focus-out" the loss of the focus. A control other than the window's first two names itself
// first ("button:-Space@100").
class Recorder final : public QWidget {
public:
    Recorder(QWidget* parent, Log& log, std::string name = {}) : QWidget(parent), log_(log), name_(std::move(name))
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    // The controls of the dialog and the popup leave the changes of the focus out of the log.
    bool notesFocus = true;

protected:
    void keyPressEvent(QKeyEvent* e) override { Note('+', e); }
    void keyReleaseEvent(QKeyEvent* e) override { Note('-', e); }
    void mousePressEvent(QMouseEvent*) override { log_.push_back(name_ + "mouse"); }
    void focusOutEvent(QFocusEvent*) override
    {
        if (notesFocus) log_.push_back(name_ + "focus-out");
    }

private:
    void Note(char sign, QKeyEvent* e)
    {
        log_.push_back(name_ + sign + KeyName(e) + (e->isAutoRepeat() ? "r" : "") + (isVisible() ? "" : " hidden"));
        e->accept();
    }
    Log& log_;
    std::string name_;
};

// What reaches the application object itself, past the application's filters and into no
// window: "app:-Space@100".
class ApplicationSpy final : public QObject {
public:
    explicit ApplicationSpy(Log& log) : log_(log) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::KeyRelease)
            log_.push_back("app:-" + KeyName(static_cast<QKeyEvent*>(event)));
        return false;
    }

private:
    Log& log_;
};

// A window with two recording controls whose key release ends something (the first with the
// focus) and a field whose release ends nothing, and the filter on the application as the
// program installs it. A sequence may open a dialog of the window (a field and a button) and a
// popup over the dialog.
class KeyRepeat : public ::testing::Test {
protected:
    Log log;
    QWidget window;
    Recorder* first = new Recorder(&window, log);
    Recorder* second = new Recorder(&window, log);
    Recorder* field = new Recorder(&window, log, "field:");
    QPointer<QDialog> dialog;
    Recorder* dialogField = nullptr;
    Recorder* dialogButton = nullptr;
    std::unique_ptr<Recorder> popup;
    QPointer<QWidget> focusUnderPopup;
    ApplicationSpy spy{log};
    KeyRepeatFilter filter;

    void SetUp() override
    {
        window.resize(300, 100);
        second->move(100, 0);
        field->move(200, 0);
        HoldKeyReleasesAt(first);
        HoldKeyReleasesAt(second);
        window.show();
        QApplication::setActiveWindow(&window);
        first->setFocus();
        // What the showing set off is over before the keys come.
        QCoreApplication::processEvents();
        qApp->installEventFilter(&spy);
        qApp->installEventFilter(&filter);
        log.clear();
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&filter);
        qApp->removeEventFilter(&spy);
        popup.reset();
        delete dialog;
    }

    QWindow* Handle() { return window.windowHandle(); }
    void NoteHold()
    {
        if (filter.Holding()) log.push_back("held");
    }

    // The dialog shown over the window and active, its button or its field with the focus.
    void OpenDialog(bool buttonFocused)
    {
        delete dialog;
        dialog = new QDialog(&window);
        dialogField = new Recorder(dialog, log, "dialog-field:");
        dialogButton = new Recorder(dialog, log, "button:");
        dialogField->notesFocus = dialogButton->notesFocus = false;
        HoldKeyReleasesAt(dialogButton);
        dialogButton->move(100, 0);
        dialog->resize(200, 100);
        dialog->show();
        QApplication::setActiveWindow(dialog);
        (buttonFocused ? dialogButton : dialogField)->setFocus();
        QCoreApplication::processEvents();
        log.clear();  // the main window's control losing the focus
    }
    // A popup over the dialog (a completion list), with the keyboard.
    void OpenPopup()
    {
        focusUnderPopup = QApplication::focusWidget();
        popup = std::make_unique<Recorder>(nullptr, log, "popup:");
        popup->notesFocus = false;
        popup->setWindowFlags(Qt::Popup);
        popup->resize(100, 50);
        popup->show();
        popup->setFocus();
        QCoreApplication::processEvents();
    }
};

// One step of a sequence: a key event as the platform delivers it, or something else happening.
struct Step {
    enum Kind {
        Press,
        Release,
        MarkedPress,
        MarkedRelease,
        Mouse,
        FocusToSecond,
        FocusToField,
        Deactivate,
        GraceOver,
        // The dialog: opened with the focus at its button or its field; a popup over it opened
        // and closed (the focus back where it was); the dialog accepted, hidden, closed,
        // deleted, run modally (Space pressed at `at` and let go 100 ms later on its button,
        // then the dialog ended); the main window made the active one (the desktop moves the
        // keyboard there once the pending events are processed).
        DialogWithButton,
        DialogWithField,
        PopupOpened,
        PopupClosed,
        DialogAccepted,
        DialogHidden,
        DialogClosed,
        DialogDeleted,
        DialogRunModally,
        WindowActivated,
        EventsProcessed,
        // "held" into the log when a release is held back now.
        HoldNoted,
    } kind;
    int key = Qt::Key_Space;
    quint64 at = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    enum Where { AtWindow, AtDialog, AtPopup } where = AtWindow;
};

Step P(quint64 at, int key = Qt::Key_Space, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return {Step::Press, key, at, mods};
}
Step R(quint64 at, int key = Qt::Key_Space, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return {Step::Release, key, at, mods};
}
// A press or release at the dialog's window, a press at the popup's.
Step PD(quint64 at, int key = Qt::Key_Space) { return {Step::Press, key, at, Qt::NoModifier, Step::AtDialog}; }
Step RD(quint64 at, int key = Qt::Key_Space) { return {Step::Release, key, at, Qt::NoModifier, Step::AtDialog}; }
Step PP(quint64 at, int key = Qt::Key_Space) { return {Step::Press, key, at, Qt::NoModifier, Step::AtPopup}; }
Step MP(quint64 at) { return {Step::MarkedPress, Qt::Key_Space, at}; }
Step MR(quint64 at) { return {Step::MarkedRelease, Qt::Key_Space, at}; }
Step Other(Step::Kind kind, quint64 at = 0) { return {kind, Qt::Key_Space, at}; }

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
        {"a control whose release ends nothing gets its release at once",
         {Other(Step::FocusToField), P(100), R(350), P(350), R(600), Other(Step::GraceOver)},
         {"focus-out", "field:+Space@100", "field:-Space@350", "field:+Space@350r", "field:-Space@600"}},
        {"the dialog hidden while its popup is open, the focus back in its field, the release there, the dialog "
         "deleted",
         {Other(Step::DialogWithField), Other(Step::PopupOpened), PP(1200, Qt::Key_Return), Other(Step::DialogAccepted),
          Other(Step::PopupClosed), RD(1200, Qt::Key_Return), Other(Step::DialogDeleted), Other(Step::GraceOver)},
         {"popup:+Return@1200", "dialog-field:-Return@1200 hidden"}},
        {"the dialog hidden while its popup is open, the focus back at its button, the release there, the dialog "
         "deleted",
         {Other(Step::DialogWithButton), Other(Step::PopupOpened), PP(1400, Qt::Key_Return),
          Other(Step::DialogAccepted), Other(Step::PopupClosed), RD(1400, Qt::Key_Return), Other(Step::DialogDeleted),
          Other(Step::GraceOver)},
         {"popup:+Return@1400", "button:-Return@1400 hidden"}},
        {"a release held in a dialog that is then accepted",
         {Other(Step::DialogWithButton), PD(1600), RD(1700), Other(Step::HoldNoted), Other(Step::DialogAccepted),
          Other(Step::GraceOver)},
         {"button:+Space@1600", "held", "button:-Space@1700"}},
        {"a release held in a dialog that is then hidden",
         {Other(Step::DialogWithButton), PD(1800), RD(1900), Other(Step::HoldNoted), Other(Step::DialogHidden),
          Other(Step::GraceOver)},
         {"button:+Space@1800", "held", "button:-Space@1900"}},
        {"a release held in a dialog that is then closed",
         {Other(Step::DialogWithButton), PD(2000), RD(2100), Other(Step::HoldNoted), Other(Step::DialogClosed),
          Other(Step::GraceOver)},
         {"button:+Space@2000", "held", "button:-Space@2100"}},
        {"a release held in a dialog that is then deleted",
         {Other(Step::DialogWithButton), PD(2200), RD(2300), Other(Step::HoldNoted), Other(Step::DialogDeleted),
          Other(Step::GraceOver)},
         {"button:+Space@2200", "held", "button:-Space@2300"}},
        {"a release held in a modal dialog that then ends",
         {Other(Step::DialogWithButton), Other(Step::DialogRunModally, 2400), Other(Step::DialogDeleted),
          Other(Step::GraceOver)},
         {"button:+Space@2400", "held", "button:-Space@2500"}},
        {"a release held in a dialog, then the main window active",
         {Other(Step::DialogWithButton), PD(2600), RD(2700), Other(Step::HoldNoted), Other(Step::WindowActivated),
          Other(Step::GraceOver)},
         {"button:+Space@2600", "held", "button:-Space@2700"}},
        {"a release held in a dialog, then the mouse on the main window",
         {Other(Step::DialogWithButton), PD(2800), RD(2900), Other(Step::HoldNoted), Other(Step::Mouse),
          Other(Step::GraceOver)},
         {"button:+Space@2800", "held", "button:-Space@2900", "mouse"}},
        {"a release held at a dialog that is not the active window, the dialog then hidden",
         {Other(Step::DialogWithButton), Other(Step::WindowActivated), PD(3000), RD(3100), Other(Step::HoldNoted),
          Other(Step::DialogHidden), Other(Step::GraceOver)},
         {"button:+Space@3000", "held", "app:-Space@3100"}},
        {"a release held at a dialog that is not the active window, the keyboard at the main window, the dialog then "
         "hidden",
         {Other(Step::DialogWithButton), Other(Step::WindowActivated), Other(Step::EventsProcessed), PD(3200), RD(3300),
          Other(Step::HoldNoted), Other(Step::DialogHidden), Other(Step::GraceOver)},
         {"button:+Space@3200", "held", "-Space@3300"}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        QApplication::setActiveWindow(&window);
        first->setFocus();
        QCoreApplication::processEvents();
        log.clear();
        for (const Step& step : s.steps) {
            QWindow* at = step.where == Step::AtDialog  ? dialog->windowHandle()
                          : step.where == Step::AtPopup ? popup->windowHandle()
                                                        : Handle();
            switch (step.kind) {
            case Step::Press: PlatformPress(at, step.key, step.at, step.mods); break;
            case Step::Release: PlatformRelease(at, step.key, step.at, step.mods); break;
            case Step::MarkedPress: PlatformKey(Handle(), QEvent::KeyPress, step.key, step.at, step.mods, true); break;
            case Step::MarkedRelease:
                PlatformKey(Handle(), QEvent::KeyRelease, step.key, step.at, step.mods, true);
                break;
            case Step::Mouse: QTest::mousePress(first, Qt::LeftButton); break;
            case Step::FocusToSecond: second->setFocus(); break;
            case Step::FocusToField: field->setFocus(); break;
            case Step::Deactivate: {
                QEvent deactivate(QEvent::WindowDeactivate);
                QApplication::sendEvent(&window, &deactivate);
                log.push_back("deactivated");
                break;
            }
            case Step::GraceOver: filter.GraceTimeOver(); break;
            case Step::DialogWithButton: OpenDialog(true); break;
            case Step::DialogWithField: OpenDialog(false); break;
            case Step::PopupOpened: OpenPopup(); break;
            case Step::PopupClosed:
                // The desktop gives the keyboard back to the window under the popup, also when
                // that has just been hidden.
                popup->hide();
                QApplication::setActiveWindow(dialog);
                if (focusUnderPopup) focusUnderPopup->setFocus(Qt::PopupFocusReason);
                QCoreApplication::processEvents();
                break;
            case Step::DialogAccepted: dialog->accept(); break;
            case Step::DialogHidden: dialog->hide(); break;
            case Step::DialogClosed: dialog->close(); break;
            case Step::DialogDeleted: delete dialog; break;
            case Step::DialogRunModally:
                QTimer::singleShot(0, dialog, [this, t = step.at] {
                    PlatformPress(dialog->windowHandle(), Qt::Key_Space, t);
                    PlatformRelease(dialog->windowHandle(), Qt::Key_Space, t + 100);
                    NoteHold();
                    dialog->reject();
                });
                dialog->exec();
                break;
            case Step::WindowActivated: QApplication::setActiveWindow(&window); break;
            case Step::EventsProcessed: QCoreApplication::processEvents(); break;
            case Step::HoldNoted: NoteHold(); break;
            }
        }
        EXPECT_FALSE(filter.Holding());
        EXPECT_EQ(log, s.delivered);
        popup.reset();
        delete dialog;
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
