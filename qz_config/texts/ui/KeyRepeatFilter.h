#pragma once
// The repeat of a held key as every handler of the program expects it: marked as auto-repeat.
//
// A desktop may deliver each repeat of a held key as a release and a press with the same time
// stamp, and the platform layer marks such a pair as auto-repeat only when it already has the
// press at hand when it passes the release on. On a busy machine many pairs come unmarked and look
// like the key let go and pressed again: a keyboard jog step stops and starts anew with every
// repeat, a button that Space presses is clicked again.
//
// The filter, installed once on the application, holds back an unmarked key release where it
// enters the program (at its window) for a short grace time, when the control with the focus
// there is one whose release ends something (HoldKeyReleasesAt); at any other control, and at a
// window that is not on screen, the release goes on at once. When the press of the same key with
// the same or the next time stamp follows, the pair is delivered marked as the auto-repeat it is.
// When anything else comes first (another key, the mouse, a change of focus or of the active
// window or program, the window hidden or closed) or the grace time passes, the release goes on
// unchanged, before that event: a real release is never lost nor put behind later events. It goes
// into its window only while that window is on screen; once the window is hidden, closed or
// deleted, it goes to the window that has the keyboard now, or else only past the application's
// filters. A press of the same key with the same or next time stamp that comes only after its
// release went on is still marked as a repeat (no hand presses a key again within a
// millisecond), so a late repeat never starts anything anew.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;
class HeldKeyEvent;

// Marks a control whose key release ends what its press started (a keyboard step, the click of a
// button that moves the scanner): only while such a control has the focus is an unmarked release
// held back for its repeat press. Elsewhere (a text field, a file dialog) a release goes on at
// once.
void HoldKeyReleasesAt(QWidget* control);

// Whether the key press being offered to the shortcuts now is the repeat of a held key, marked by
// the platform or found so by the filter: an accelerator that acts once per key press ignores it
// (the platform's shortcut handling sees only the platform's mark).
bool ShortcutPressIsRepeat();

class KeyRepeatFilter final : public QObject {
public:
    // How long an unmarked release waits for its repeat press, in milliseconds.
    static constexpr int kGraceMs = 40;

    explicit KeyRepeatFilter(QObject* parent = nullptr);
    ~KeyRepeatFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether a release is held back.
    bool Holding() const { return held_ != nullptr; }
    // The grace time is over: a held release goes on unchanged (the timer calls it).
    void GraceTimeOver();

private:
    struct KeyStamp {
        int key;
        quint32 scanCode;
        quint64 timestamp;
    };
    static KeyStamp StampOf(const QKeyEvent& event);
    static bool IsRepeatOf(const KeyStamp& release, const QKeyEvent* press);
    static bool EndsHold(QObject* watched, const QEvent* event);

    bool WindowKeyEvent(QWindow* window, QKeyEvent* key);
    // The control with the focus at `window` when it is on screen and its releases are held.
    static QWidget* HoldingControl(QWindow* window);
    void Hold(QWindow* window, QWidget* control, const QKeyEvent* release);
    // Delivers the held release (marked as auto-repeat or unchanged) and remembers it, so that
    // its press is known as a repeat also when it comes later.
    void Release(bool asRepeat);
    // Where the held release goes: its window, or where its window has gone.
    QObject* ReleaseTarget() const;
    void Deliver(QObject* target, QKeyEvent* event);

    std::unique_ptr<HeldKeyEvent> held_;
    QPointer<QWindow> heldWindow_;
    QPointer<QWidget> heldTopLevel_;  // the widget of that window
    std::optional<KeyStamp> lastRelease_;
    const QEvent* delivering_ = nullptr;  // an event of ours on its way: it passes untouched
    QTimer grace_;
};
