#pragma once
// Key sequences played on a focused button through QTest (so that accelerators are tried as the
// platform tries them), for the tests of the buttons that move the scanner: what a technician
// may type on such a button without meaning to press it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

struct KeyStep {
    bool press;
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    bool autoRepeat = false;
};

struct KeyCase {
    std::string name;
    std::vector<KeyStep> steps;
    bool plainPressFirst = false;  // begins with a plain press (a jog step may run until the release)
};

// Plays the steps on `w`, which gets the focus first; each press is offered to the accelerators
// first, as the platform does. Every step is exactly one event: a modifier shows only in the
// flags unless a step presses its key.
inline void PlayKeys(QWidget* w, const std::vector<KeyStep>& steps)
{
    w->setFocus(Qt::OtherFocusReason);
    for (const KeyStep& s : steps) {
        const bool printable = s.key >= Qt::Key_Space && s.key <= Qt::Key_AsciiTilde;
        const QString text = printable ? QString(QChar(int(s.key))).toLower() : QString();
        QTest::simulateEvent(w, s.press, int(s.key), s.mods, text, s.autoRepeat);
    }
}

// A key pressed and released with the same modifiers held, as the platform sends it: the
// modifier keys pressed first (before their flags show) and let go last.
inline KeyCase Chord(const char* name, Qt::Key key, Qt::KeyboardModifiers mods)
{
    struct Modifier {
        Qt::KeyboardModifier flag;
        Qt::Key key;
    };
    const Modifier modifiers[] = {{Qt::ControlModifier, Qt::Key_Control},
                                  {Qt::ShiftModifier, Qt::Key_Shift},
                                  {Qt::AltModifier, Qt::Key_Alt},
                                  {Qt::MetaModifier, Qt::Key_Meta},
                                  {Qt::GroupSwitchModifier, Qt::Key_AltGr}};
    KeyCase c{name, {}};
    Qt::KeyboardModifiers held = Qt::NoModifier;
    for (const Modifier& m : modifiers) {
        if (!(mods & m.flag)) continue;
        c.steps.push_back({true, m.key, held});
        held |= m.flag;
    }
    held |= mods & Qt::KeypadModifier;
    c.steps.push_back({true, key, held});
    c.steps.push_back({false, key, held});
    for (const Modifier& m : modifiers) {
        if (!(mods & m.flag)) continue;
        c.steps.push_back({false, m.key, held});
        held &= ~Qt::KeyboardModifiers(m.flag);
    }
    return c;
}

// The keys that press a button (Space, Enter, Return) with every modifier, a modifier taken up
// or let go between their press and their release, and an auto-repeated press that arrives
// without a first press (the key was held down when the focus came).
inline std::vector<KeyCase> ModifiedPressKeys()
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                                meta = Qt::MetaModifier, altGr = Qt::GroupSwitchModifier;
    std::vector<KeyCase> cases = {
        Chord("Ctrl+Space", Qt::Key_Space, ctrl),
        Chord("Shift+Space", Qt::Key_Space, shift),
        Chord("Alt+Space", Qt::Key_Space, alt),
        Chord("Meta+Space", Qt::Key_Space, meta),
        Chord("AltGr+Space", Qt::Key_Space, altGr),
        Chord("Ctrl+Shift+Space", Qt::Key_Space, ctrl | shift),
        Chord("Ctrl+Return", Qt::Key_Return, ctrl),
        Chord("Shift+Return", Qt::Key_Return, shift),
        Chord("Alt+Return", Qt::Key_Return, alt),
        Chord("Ctrl+Enter (keypad)", Qt::Key_Enter, ctrl | Qt::KeypadModifier),
        Chord("Ctrl+Select", Qt::Key_Select, ctrl),
        {"Ctrl down, Space down, Ctrl up, Space up",
         {{true, Qt::Key_Control, ctrl},
          {true, Qt::Key_Space, ctrl},
          {false, Qt::Key_Control, Qt::NoModifier},
          {false, Qt::Key_Space, Qt::NoModifier}}},
        {"Space down, Shift down, Space up, Shift up",
         {{true, Qt::Key_Space, Qt::NoModifier},
          {true, Qt::Key_Shift, shift},
          {false, Qt::Key_Space, shift},
          {false, Qt::Key_Shift, Qt::NoModifier}},
         true},
        {"Space held when the focus came (auto-repeat only)",
         {{true, Qt::Key_Space, Qt::NoModifier, true},
          {false, Qt::Key_Space, Qt::NoModifier, true},
          {true, Qt::Key_Space, Qt::NoModifier, true},
          {false, Qt::Key_Space, Qt::NoModifier}}},
        {"Return held when the focus came (auto-repeat only)",
         {{true, Qt::Key_Return, Qt::NoModifier, true},
          {false, Qt::Key_Return, Qt::NoModifier, true},
          {true, Qt::Key_Return, Qt::NoModifier, true},
          {false, Qt::Key_Return, Qt::NoModifier}}},
    };
    return cases;
}

// Keys that only modify or lock, pressed and released alone; as the platform may report such a
// press with or without its own modifier flag, both are played.
inline std::vector<KeyCase> LoneModifierKeys()
{
    struct Lone {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers flag;
    };
    const Lone lone[] = {
        {"Ctrl", Qt::Key_Control, Qt::ControlModifier},  {"Shift", Qt::Key_Shift, Qt::ShiftModifier},
        {"Alt", Qt::Key_Alt, Qt::AltModifier},           {"Meta", Qt::Key_Meta, Qt::MetaModifier},
        {"Super", Qt::Key_Super_L, Qt::MetaModifier},    {"AltGr", Qt::Key_AltGr, Qt::GroupSwitchModifier},
        {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier}, {"Num Lock", Qt::Key_NumLock, Qt::NoModifier},
    };
    std::vector<KeyCase> cases;
    for (const Lone& l : lone) {
        cases.push_back({std::string("lone ") + l.name + " (flag on its press)",
                         {{true, l.key, l.flag}, {false, l.key, Qt::NoModifier}}});
        cases.push_back({std::string("lone ") + l.name + " (flag on its release)",
                         {{true, l.key, Qt::NoModifier}, {false, l.key, l.flag}}});
    }
    return cases;
}

// For each button that moves the scanner: no case of ModifiedPressKeys presses it (`sent` counts
// what was queued since `clear`), and a plain Space press and release presses it once.
inline void ExpectOnlyPlainPresses(const std::vector<QAbstractButton*>& buttons, const std::function<int()>& sent,
                                   const std::function<void()>& clear)
{
    for (QAbstractButton* b : buttons) {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        for (const KeyCase& c : ModifiedPressKeys()) {
            SCOPED_TRACE(b->objectName().toStdString() + ": " + c.name);
            clear();
            PlayKeys(b, c.steps);
            EXPECT_EQ(sent(), 0);
            EXPECT_FALSE(b->isDown());
            b->setDown(false);
        }
        clear();
        PlayKeys(b, {{true, Qt::Key_Space}, {false, Qt::Key_Space}});
        EXPECT_GE(sent(), 1) << b->objectName().toStdString() << ": a plain Space presses it";
        clear();
    }
}
