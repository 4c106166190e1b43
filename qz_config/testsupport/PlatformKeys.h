#pragma once
// Key events as the desktop's platform layer hands them to a window of the program: a press is
// first offered to the shortcuts (a shortcut-override query to the window, then the shortcut map),
// then the event goes to the window, spontaneous and with its time stamp and native scan code,
// from where the window passes it to the control with the focus. A held key's repeats that the
// platform failed to mark come as an unmarked release and press with one time stamp.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <functional>
#include <QtTest/qtestspontaneevent.h>

// The scan code the keyboard reports for a key (any fixed number per key will do).
inline quint32 PlatformScanCode(int key) { return key == Qt::Key_Space ? 65 : quint32(key & 0xFF) + 8; }

inline QString PlatformKeyText(int key, Qt::KeyboardModifiers mods)
{
    if (key < Qt::Key_Space || key > Qt::Key_AsciiTilde || (mods & Qt::ControlModifier)) return QString();
    const QString text = QString(QChar(key));
    return (mods & Qt::ShiftModifier) ? text : text.toLower();
}

// Delivers one key event to `window` as the platform does.
inline void PlatformKey(QWindow* window, QEvent::Type type, int key, quint64 timestamp,
                        Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
{
    const QString text = PlatformKeyText(key, mods);
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, timestamp, key, mods, text, autoRepeat))
        return;  // a shortcut took the press
    QKeyEvent event(type, key, mods, PlatformScanCode(key), 0, 0, text, autoRepeat);
    event.setTimestamp(timestamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(window, &event);
}

inline void PlatformPress(QWindow* window, int key, quint64 timestamp, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    PlatformKey(window, QEvent::KeyPress, key, timestamp, mods);
}
inline void PlatformRelease(QWindow* window, int key, quint64 timestamp, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    PlatformKey(window, QEvent::KeyRelease, key, timestamp, mods);
}
// One repeat of a held key that the platform did not mark: a release and a press, one time stamp.
inline void PlatformUnmarkedRepeat(QWindow* window, int key, quint64 timestamp,
                                   Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    PlatformRelease(window, key, timestamp, mods);
    PlatformPress(window, key, timestamp, mods);
}

// A release may wait a moment in the program for a repeat's press that does not come: runs the
// event loop until `done` holds, at most `ms` milliseconds (a bound, not an expected time).
inline bool RunEventsUntil(const std::function<bool()>& done, int ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QTest::qWait(5);
    }
    return true;
}
