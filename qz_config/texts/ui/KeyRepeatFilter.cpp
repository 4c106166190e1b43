#include "texts/ui/KeyRepeatFilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

// A copy of a key event with everything the platform gave it (time stamp, native codes, whether
// the platform sent it), whose auto-repeat mark can be set.
class HeldKeyEvent final : public QKeyEvent {
public:
    explicit HeldKeyEvent(const QKeyEvent& event, bool autoRepeat) : QKeyEvent(event)
    {
        m_autoRepeat = autoRepeat ? 1 : 0;
    }
    void MarkAsRepeat() { m_autoRepeat = 1; }
};

namespace {
// Set when a key press is offered to the shortcuts, until the next key event reaches a window.
bool shortcutPressIsRepeat = false;
}  // namespace

bool ShortcutPressIsRepeat() { return shortcutPressIsRepeat; }

namespace {
// The mark of a control whose key release is held (a dynamic property: it goes with the control).
const char* const kHoldsKeyRelease = "qzHoldsKeyRelease";
}  // namespace

void HoldKeyReleasesAt(QWidget* control)
{
    if (control) control->setProperty(kHoldsKeyRelease, true);
}

KeyRepeatFilter::KeyRepeatFilter(QObject* parent) : QObject(parent)
{
    grace_.setSingleShot(true);
    grace_.setInterval(kGraceMs);
    connect(&grace_, &QTimer::timeout, this, &KeyRepeatFilter::GraceTimeOver);
}

KeyRepeatFilter::~KeyRepeatFilter() = default;

KeyRepeatFilter::KeyStamp KeyRepeatFilter::StampOf(const QKeyEvent& event)
{
    return {event.key(), event.nativeScanCode(), event.timestamp()};
}

bool KeyRepeatFilter::IsRepeatOf(const KeyStamp& release, const QKeyEvent* press)
{
    // The desktop stamps both halves of a repeat with one time (in milliseconds, 32 bits that
    // wrap); the next millisecond is allowed for a stamp taken across a tick.
    // A scan code counts where both events carry one (a shortcut query may come without).
    const quint32 gap = quint32(press->timestamp()) - quint32(release.timestamp);
    const bool sameScanCode =
        press->nativeScanCode() == 0 || release.scanCode == 0 || press->nativeScanCode() == release.scanCode;
    return press->key() == release.key && sameScanCode && gap <= 1;
}

bool KeyRepeatFilter::EndsHold(QObject* watched, const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::FocusAboutToChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::ApplicationStateChange:
    case QEvent::WindowBlocked: return true;
    case QEvent::Hide:
    case QEvent::Close:
        // A window going away; the hiding of a control alone changes nothing.
        return watched->isWindowType() || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow());
    default: return false;
    }
}

bool KeyRepeatFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event == delivering_) return false;
    const QEvent::Type type = event->type();
    const bool keyEvent = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    // A key event enters the program at its window and is then passed on to the control with the
    // focus and its parents: it is looked at once, where it enters.
    if (keyEvent && watched->isWindowType())
        return WindowKeyEvent(static_cast<QWindow*>(watched), static_cast<QKeyEvent*>(event));
    // A key event sent straight to a control, the mouse, a change of focus or of the active
    // window or program: the held release goes first.
    if (held_ && (keyEvent || EndsHold(watched, event))) Release(false);
    return false;
}

bool KeyRepeatFilter::WindowKeyEvent(QWindow* window, QKeyEvent* key)
{
    shortcutPressIsRepeat = false;
    switch (key->type()) {
    case QEvent::ShortcutOverride: {
        // The platform offers a press to the shortcuts before it delivers it: when this is the
        // held release's own press, the repeat has come.
        bool repeat = key->isAutoRepeat();
        if (held_) {
            const bool ownPress = IsRepeatOf(StampOf(*held_), key);
            Release(ownPress);
            repeat = repeat || ownPress;
        } else if (lastRelease_ && IsRepeatOf(*lastRelease_, key)) {
            repeat = true;
        }
        shortcutPressIsRepeat = repeat;
        return false;
    }
    case QEvent::KeyPress: {
        if (held_) Release(IsRepeatOf(StampOf(*held_), key));
        const bool repeat = !key->isAutoRepeat() && lastRelease_ && IsRepeatOf(*lastRelease_, key);
        lastRelease_.reset();
        if (!repeat) return false;
        HeldKeyEvent marked(*key, true);
        Deliver(window, &marked);
        key->setAccepted(marked.isAccepted());
        return true;
    }
    case QEvent::KeyRelease: {
        if (held_) Release(false);
        if (key->isAutoRepeat()) return false;
        QWidget* control = HoldingControl(window);
        if (!control) {
            // Nothing ends with this release: it goes on at once, and its press is still known
            // as a repeat when it comes.
            lastRelease_ = StampOf(*key);
            return false;
        }
        Hold(window, control, key);
        return true;
    }
    default: return false;
    }
}

QWidget* KeyRepeatFilter::HoldingControl(QWindow* window)
{
    // A window that is not on screen (hidden a moment ago, while the desktop still sends it the
    // keys) holds nothing: nothing there is still to end.
    if (!window->isVisible()) return nullptr;
    auto* control = qobject_cast<QWidget*>(window->focusObject());
    if (!control || !control->property(kHoldsKeyRelease).toBool() || !control->window()->isVisible()) return nullptr;
    return control;
}

void KeyRepeatFilter::Hold(QWindow* window, QWidget* control, const QKeyEvent* release)
{
    held_ = std::make_unique<HeldKeyEvent>(*release, false);
    heldWindow_ = window;
    heldTopLevel_ = control->window();
    grace_.start();
}

void KeyRepeatFilter::GraceTimeOver()
{
    if (held_) Release(false);
}

void KeyRepeatFilter::Release(bool asRepeat)
{
    grace_.stop();
    // Taken out first: whatever its delivery sets off finds nothing held.
    const std::unique_ptr<HeldKeyEvent> release = std::move(held_);
    QObject* target = ReleaseTarget();
    heldWindow_.clear();
    heldTopLevel_.clear();
    lastRelease_ = StampOf(*release);
    if (asRepeat) release->MarkAsRepeat();
    Deliver(target, release.get());
}

QObject* KeyRepeatFilter::ReleaseTarget() const
{
    // Into its window while that is on screen. A window that closes or is deleted is hidden
    // first (its widget and its platform window), and that ends the hold: a held release never
    // goes into a window that is hidden or going.
    if (heldWindow_ && heldWindow_->isVisible() && heldTopLevel_ && heldTopLevel_->isVisible()) return heldWindow_;
    // Otherwise to the window that has the keyboard now, or else only past the application's
    // filters, which end what a held key started.
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus != heldWindow_ && focus->isVisible()) return focus;
    return QCoreApplication::instance();
}

void KeyRepeatFilter::Deliver(QObject* target, QKeyEvent* event)
{
    struct Restore {
        const QEvent*& slot;
        const QEvent* value;
        ~Restore() { slot = value; }
    } restore{delivering_, delivering_};
    delivering_ = event;
    // Through notify, which leaves the event as spontaneous as the platform made it, so that it
    // takes the same way through the program as the platform's own; it passes this filter
    // untouched.
    QCoreApplication::instance()->notify(target, event);
}
