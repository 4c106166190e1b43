#pragma once
// The progress window of long transfers with the device, as the transfer code sees it.
// The program installs the real window; without one, progress goes nowhere.
#include <string>

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void SetCaption(const std::u16string& caption) = 0;
    virtual void Show() = 0;                     // non-modal; never takes the input focus
    virtual void SetPosition(int position) = 0;  // 0..100
    virtual void Hide() = 0;
};

// The installed window; never null.
ProgressWindow& GetProgressWindow();
// Installs `window` (not owned; null restores the silent default) and returns the previous one.
ProgressWindow* SetProgressWindow(ProgressWindow* window);
