#pragma once
// The frame the function and cluster editors share: a modal, sizeable window that ends only
// through its close query, with a status bar of its own that shows the device status while the
// window is maximised.
#include <cstdint>
#include <functional>

#include "texts/StatusPanels.h"
#include "texts/ui/CloseQueryDialog.h"

class QEvent;
class QPushButton;
class TStatusBar;

class TEditorDialog : public TCloseQueryDialog {
public:
    // A modal window with minimise and maximise buttons.
    explicit TEditorDialog(QWidget* owner);
    // The device status no longer goes to this editor's bar, and the settings dialog's entries
    // for it are emptied.
    ~TEditorDialog() override;

    // Runs the activation, then shows the dialog modally (the opener's call).
    int ShowModal();
    virtual void FormActivate() = 0;

    void StatusBar1Resize();
    // The status target by the window state (maximised: the dialog's own bar).
    void WindowStateChanged();

    // The editor's own status bar (built by the form, hidden until the window is maximised).
    TStatusBar* StatusBar1 = nullptr;
    StatusPanelWidths SavedPanelWidths{};
    int32_t SavedStatusBarWidth = 0;

protected:
    // The settings dialog's entries for one editor: it places the editor and its bar and opens it
    // through them.
    struct ServiceEntries {
        QDialog** editor = nullptr;
        TStatusBar** bar = nullptr;
        std::function<int()>* show = nullptr;
    };
    // Fills the entries with this editor (called once the form is built).
    void InstallServiceEntries(ServiceEntries entries);

    void changeEvent(QEvent* event) override;
    // OK and Cancel end the showing through the close query; the status bar is painted and keeps
    // its panels' proportions when it is resized.
    void BindFrameEvents(QPushButton* ok, QPushButton* cancel);

private:
    ServiceEntries service_;
};
