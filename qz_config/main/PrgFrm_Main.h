#pragma once
// TFrm_Main: the main window of QZ_Config, its menu and status bar, and the polling main loop
// on its timer.
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

#include "main/TStatusBar.h"
#include "texts/ErrorInfo.h"
#include "texts/StatusPanels.h"

struct TMainLoopOutcome;
class QAction;
class QMenu;
class QPlainTextEdit;
class TFrm_Message;
class QLabel;
class TPanel;

// Command-line state, set once by the entry routine.
extern int32_t OneClickCloneMode;
// The exit status of one-click clone mode: 0 once its programming succeeded, else 1.
extern int32_t OneClickExitStatus;
extern int32_t WindowsGeneration;

// Commands of other subsystems that the main window runs. A form or command that is not
// built leaves its entry empty, and the menu entry that would run it stays disabled.
struct TMainCommands {
    std::function<void()> ShowProgramDialog;          // the settings dialog, modal, in place of the main window
    std::function<int(ErrorInfo*)> BuildScannerList;  // into the settings dialog's scanner list
    std::function<void()> ManualMode;                 // manual mode after a successful upload
    std::function<void()> Scanner;                    // the scanner parameter sets
    std::function<void()> ProgramClone;               // programming a clone file (one-click too)
    std::function<void()> CreateClone;
    std::function<void()> FirmwareUpdate;
};
extern TMainCommands MainCommands;

class TFrm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrm_Main(QWidget* owner = nullptr);
    ~TFrm_Main() override;

    // Menu.
    QMenu* File1;
    QAction* New1;
    QAction* Open1;
    QAction* Scanner1;
    QAction* Quit1;
    QMenu* Setup1;
    QAction* ManualMode1;
    QAction* M_CreateClone;
    QAction* M_ProgramClone;
    QAction* M_FactoryDefaults;
    QAction* M_ClearEEPROM;
    QAction* M_ClearNonVolatileMemory;
    QAction* M_Reset;
    QMenu* Options1;
    QAction* Language1;
    QAction* M_Support;
    QMenu* N1;
    QAction* Help1;
    QAction* FSWUpdate1;
    QAction* M_TPS_Update;
    QAction* M_SystemInfo;
    QAction* About1;

    QPlainTextEdit* M_CloneHeader;
    QLabel* Image1;  // the background picture, centred
    TPanel* P_OneClickClone;
    QWidget* P_StatusBar;
    TStatusBar* StatusBar1;
    QTimer Timer1;

    StatusPanelWidths SavedPanelWidths{};
    int32_t SavedStatusBarWidth = 0;
    // The message window of one-click clone mode, created on the first tick.
    TFrm_Message* OneClickMessageWindow = nullptr;
    // Set when the single-instance check failed: the program ends instead of running.
    bool TerminateRequested = false;

    void FormCreate();
    void FormDestroy();
    // One tick of the main loop.
    void Timer1Timer();

    void New1Click();
    void Open1Click();
    // Manual mode in place of the main window (or of the settings dialog while its switch into
    // manual mode runs); installed as MainCommands.ManualMode.
    void ManualMode1Click();
    void Quit1Click();
    void About1Click();
    void Language1Click();
    void Help1Click();
    void M_SystemInfoClick();
    // The device menu's system commands: each queues its command and waits for the device's
    // return (factory defaults and reset after their question).
    void M_FactoryDefaultsClick();
    void M_ClearEEPROMClick();
    void M_ClearNonVolatileMemoryClick();
    void M_ResetClick();
    // The support mode: a click ends an active level, else asks for an access code.
    void M_SupportClick();
    // The PROFINET module's firmware update.
    void M_TPS_UpdateClick();
    void StatusBar1Resize();

    // Enables a menu entry by state, as far as the command behind it exists.
    void SetEntryEnabled(QAction* entry, bool enabled);
    void SetSetupMenuEnabled(bool enabled);
    bool SetupMenuEnabled() const;

signals:
    // The window closed (Quit, its close box, or the end of one-click clone mode): the program
    // ends with it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildStatusBar();
    void EnableFactoryDefaultsByVersion();
    // Sets the support mode's level and shows what it unlocks, and the menu's check mark.
    void SetServiceLevel(int32_t level);
    // Shows what one tick of the link did: menus, timer, status display, error and wait windows.
    void ApplyMainLoopOutcome(const TMainLoopOutcome& out);
    void ShowOffline();
};

extern TFrm_Main* Frm_Main;

// New and Open: 1 when a configuration is in CurrentImage and the settings dialog may be shown.
int SelectAndLoadConfiguration(int newFlag);
// The two questions of a new configuration: 1 and the answer, or 0 when the box was closed.
int AskNewFileVariant(int* variant);
int AskNewFileOptions(int* options);
// Shows the settings dialog in place of the main window and comes back.
void ShowProgramDialog(TFrm_Main* mainWindow);
