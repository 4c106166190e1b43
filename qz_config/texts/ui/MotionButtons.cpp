#include "texts/ui/MotionButtons.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QShortcutEvent>

#include "texts/ui/KeyRepeatFilter.h"

namespace {

class MotionKeys final : public QObject {
public:
    explicit MotionKeys(QPushButton* button) : QObject(button), button_(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != button_) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!ButtonPressKey(key->key())) return false;
            if (event->type() == QEvent::KeyPress) {
                // The key that pressed the button, held down, repeats: the press stands until
                // the key is let go, and nothing more happens.
                if (key->isAutoRepeat() && pressed_ && key->key() == pressedKey_ && PlainKey(key->modifiers())) {
                    key->accept();
                    return true;
                }
                // Only a first, plain press may press the button (Enter clicks at once, Space
                // on its release).
                pressed_ = !key->isAutoRepeat() && PlainKey(key->modifiers());
                pressedKey_ = key->key();
                if (pressed_) return false;
            } else if (key->isAutoRepeat()) {
                return true;
            } else if (pressed_ && PlainKey(key->modifiers())) {
                pressed_ = false;
                return false;
            }
            // Anything else presses nothing; a press already shown is taken back.
            pressed_ = false;
            button_->setDown(false);
            key->accept();
            return true;
        }
        case QEvent::Shortcut:
            // The accelerator clicks once per key press: holding it down repeats nothing, also
            // where the desktop left the repeats unmarked.
            button_->setShortcutAutoRepeat(static_cast<QShortcutEvent*>(event)->shortcutId(), false);
            if (ShortcutPressIsRepeat()) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::FocusOut: pressed_ = false; return false;
        default: return false;
        }
    }

private:
    QPushButton* button_;
    bool pressed_ = false;  // a plain, first press of a button key is down
    int pressedKey_ = 0;    // that key
};

}  // namespace

bool PlainKey(int modifiers) { return (modifiers & ~int(Qt::KeypadModifier)) == 0; }

bool ButtonPressKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void GuardMotionButton(QPushButton* button)
{
    if (!button) return;
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(new MotionKeys(button));
    // Space clicks at its release: a repeat the desktop left unmarked must not click it early.
    HoldKeyReleasesAt(button);
}
