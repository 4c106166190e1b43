/*
 * Keeps one current window pointer that starts at, and falls back to, an object with empty
 * methods, so transfer code can report progress without a null check.
 */
#include "transfer/ProgressWindow.h"

namespace {

class SilentProgress final : public ProgressWindow {
public:
    void SetCaption(const std::u16string&) override {}
    void Show() override {}
    void SetPosition(int) override {}
    void Hide() override {}
};

SilentProgress silent;
ProgressWindow* current = &silent;

}  // namespace

ProgressWindow& GetProgressWindow() { return *current; }

ProgressWindow* SetProgressWindow(ProgressWindow* window)
{
    ProgressWindow* previous = current;
    current = window ? window : &silent;
    return previous;
}
