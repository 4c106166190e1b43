#pragma once
// The buttons that move the scanner (a go-to, a single scan, the start or teach of a function):
// a click comes only from the mouse, from a key that presses a button (Space) pressed and let go
// on the focused button with no modifier held (never from a key that was held down when the
// focus came, nor from its auto-repeat), and from the button's accelerator, once per key press.
// Such a button is never the dialog's default button, so Enter in another field never presses
// it.
class QPushButton;

void GuardMotionButton(QPushButton* button);

// Whether a key press or release may press a button: no modifier but the keypad's.
bool PlainKey(int modifiers);
// The keys that press a focused button (Space and Select; Enter and Return on platforms that
// press buttons with them).
bool ButtonPressKey(int key);
