// The editors' shared frame: window flags, the modal showing, the OK and Cancel buttons and the
// choice of the status bar by the window state.
#include "function/EditorDialog.h"

#include <QEvent>
#include <QPushButton>

#include "function/EditorFields.h"
#include "main/MainState.h"
#include "main/StatusDisplay.h"
#include "main/TStatusBar.h"

TEditorDialog::TEditorDialog(QWidget* owner) : TCloseQueryDialog(owner)
{
    setModal(true);
    // A sizeable window: maximised, it shows the device status in its own bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
}

TEditorDialog::~TEditorDialog()
{
    if (service_.editor && *service_.editor == this) {
        *service_.editor = nullptr;
        *service_.bar = nullptr;
        *service_.show = nullptr;
    }
    if (ActiveStatusBar == StatusBar1) ActiveStatusBar = nullptr;
}

void TEditorDialog::InstallServiceEntries(ServiceEntries entries)
{
    service_ = entries;
    *service_.editor = this;
    *service_.bar = StatusBar1;
    *service_.show = [this] { return ShowModal(); };
}

int TEditorDialog::ShowModal()
{
    FormActivate();
    return exec();
}

void TEditorDialog::BindFrameEvents(QPushButton* ok, QPushButton* cancel)
{
    BindCloseButtons(ok, cancel);
    AttachStatusBar(StatusBar1);
    StatusBar1->OnResize = [this](TStatusBar*) { StatusBar1Resize(); };
}

void TEditorDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) WindowStateChanged();
}

void TEditorDialog::WindowStateChanged() { ShowStatusByWindowState(this, StatusBar1); }

void TEditorDialog::StatusBar1Resize() { ResizeStatusPanels(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth); }
