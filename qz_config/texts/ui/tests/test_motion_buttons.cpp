// A button that moves the scanner, pressed with Space through the program's window as the
// desktop delivers the keys: one press, however long it is held and however its repeats come,
// clicks it once, at its release.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "testsupport/PlatformKeys.h"
#include "texts/ui/KeyRepeatFilter.h"
#include "texts/ui/MotionButtons.h"

namespace {

// Space on a focused button: "P" press, "R" release, "u" an unmarked repeat (release and press
// with one time stamp), "m" a repeat the platform marked, "a" a marked press alone (the key was
// already down when the focus came).
struct Hold {
    const char* name;
    std::string keys;
    int clicks;
};

TEST(MotionButton, SpaceClicksOncePerPressHoweverItsRepeatsCome)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    GuardMotionButton(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    KeyRepeatFilter filter;
    qApp->installEventFilter(&filter);

    const Hold holds[] = {
        {"pressed and let go", "PR", 1},
        {"held, the repeats marked", "PmmmmR", 1},
        {"held, the repeats unmarked", "PuuuuR", 1},
        {"held, marked and unmarked repeats", "PmuumuR", 1},
        {"pressed twice", "PRPR", 2},
        {"held when the focus came", "aaaR", 0},
    };
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.name);
        button->setFocus();
        clicks = 0;
        QWindow* w = window.windowHandle();
        quint64 t = 1000;
        for (char c : h.keys) {
            t += 33;
            const int before = clicks;
            switch (c) {
            case 'P': PlatformPress(w, Qt::Key_Space, t); break;
            case 'R': PlatformRelease(w, Qt::Key_Space, t); break;
            case 'u': PlatformUnmarkedRepeat(w, Qt::Key_Space, t); break;
            case 'm':
                PlatformKey(w, QEvent::KeyRelease, Qt::Key_Space, t, Qt::NoModifier, true);
                PlatformKey(w, QEvent::KeyPress, Qt::Key_Space, t, Qt::NoModifier, true);
                break;
            case 'a': PlatformKey(w, QEvent::KeyPress, Qt::Key_Space, t, Qt::NoModifier, true); break;
            }
            if (c == 'R') filter.GraceTimeOver();  // no repeat follows the release
            // The click comes with the real release, not while the key is held.
            if (c != 'R') {
                EXPECT_EQ(clicks, before) << "a click while the key was held";
            }
        }
        EXPECT_EQ(clicks, h.clicks);
        EXPECT_FALSE(button->isDown());
    }
    qApp->removeEventFilter(&filter);
}

}  // namespace
