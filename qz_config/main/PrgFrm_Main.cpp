/*
 * Builds the main window with its menu, status bar and 700 ms timer, connects it to the rest of
 * the program and takes it apart again. The constructor lays out the widgets first and then runs
 * FormCreate, which takes the instance lock, sets the menu texts and installs the hooks through
 * which other code reaches the window. Commands of other subsystems come from MainCommands and
 * have to be bound before construction, since the menu records then which of them exist.
 * FormDestroy stops the timer, deletes the receive thread and clears the hooks that hold a pointer
 * to the window.
 */
#include "main/PrgFrm_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "InstanceLock.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "link/C_thrrcv.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/ProgramPictures.h"
#include "main/ProgramStart.h"
#include "main/StatusDisplay.h"
#include "main/UDlg_About.h"
#include "main/UDlg_Language.h"
#include "main/UDlg_SystemInfo.h"
#include "main/UFrm_Message.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/Prompts.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/QtTranslations.h"
#include "texts/ui/TPanel.h"
#include "transfer/LinkAccess.h"

int32_t OneClickExitStatus = 1;
int32_t WindowsGeneration = 0;
TMainCommands MainCommands;
TFrm_Main* Frm_Main = nullptr;

namespace {

// The lock that marks the running instance; held until the process ends.
qzplatform::InstanceLock& InstanceMutex()
{
    static qzplatform::InstanceLock lock;
    return lock;
}

// Whether the command behind a menu entry exists.
bool CommandBuilt(const QAction* entry) { return entry->property("built").toBool(); }

}  // namespace

// Gives up the lock before the process ends; from then on another instance can acquire it.
void ReleaseInstanceLock() { InstanceMutex().Release(); }

// FormCreate comes last because it uses the menu, the status bar and the timer made before it.
TFrm_Main::TFrm_Main(QWidget* owner) : QMainWindow(owner)
{
    setObjectName("Frm_Main");
    setWindowTitle("QZ Talvo9");
    setFixedSize(800, 717);
    auto* client = new QWidget(this);
    client->setObjectName("Bevel1");
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Image1 = new QLabel(client);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(BackgroundPicture());
    P_OneClickClone = new TPanel(client);
    P_OneClickClone->setObjectName("P_OneClickClone");
    P_OneClickClone->hide();
    M_CloneHeader = new QPlainTextEdit(client);
    M_CloneHeader->setObjectName("M_CloneHeader");
    M_CloneHeader->setReadOnly(true);
    // This field is not in the layout, so its place is set by hand: from 520 down to 649 in the
    // client area.
    M_CloneHeader->setGeometry(0, 520, 794, 129);
    M_CloneHeader->hide();
    // The picture and the clone panel have the same stretch and share one place: a hidden widget
    // takes no room in the layout, so whichever is shown fills it.
    layout->addWidget(Image1, 1);
    layout->addWidget(P_OneClickClone, 1);
    BuildStatusBar();
    layout->addWidget(P_StatusBar);
    setCentralWidget(client);
    BuildMenu();
    Timer1.setObjectName("Timer1");
    Timer1.setInterval(700);
    connect(&Timer1, &QTimer::timeout, this, &TFrm_Main::Timer1Timer);
    // Set ahead of FormCreate, so that code called from there already finds the window.
    Frm_Main = this;
    FormCreate();
}

// The global pointer is cleared only if it still names this window, so a second instance would
// keep its own.
TFrm_Main::~TFrm_Main()
{
    FormDestroy();
    if (Frm_Main == this) Frm_Main = nullptr;
}

void TFrm_Main::BuildStatusBar()
{
    P_StatusBar = new QWidget(this);
    P_StatusBar->setObjectName("P_StatusBar");
    P_StatusBar->setFixedHeight(26);
    StatusBar1 = new TStatusBar(P_StatusBar);
    auto* layout = new QVBoxLayout(P_StatusBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StatusBar1);
    AttachStatusBar(StatusBar1);
    // Resizes that arrive before FormCreate has saved the panel widths have no effect, as
    // SavedStatusBarWidth is still 0.
    StatusBar1->OnResize = [this](TStatusBar*) { StatusBar1Resize(); };
}

void TFrm_Main::BuildMenu()
{
    // The "built" property keeps what was known at construction; SetEntryEnabled reads it later,
    // so a command bound afterwards does not make its entry usable.
    auto entry = [this](QMenu* menu, const char* name, const char* text, bool built, auto handler) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(name);
        a->setProperty("built", built);
        a->setEnabled(built);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // The handler looks the command up at the click and not when the menu is built. A command that
    // was replaced since then runs in its new form, and one that was cleared does nothing.
    auto command = [](std::function<void()> TMainCommands::*member) {
        return [member] {
            if (MainCommands.*member) (MainCommands.*member)();
        };
    };
    File1 = menuBar()->addMenu("&File");
    File1->setObjectName("File1");
    New1 = entry(File1, "New1", "&New", true, &TFrm_Main::New1Click);
    Open1 = entry(File1, "Open1", "&Open", true, &TFrm_Main::Open1Click);
    File1->addSeparator()->setObjectName("N2");
    Scanner1 = entry(File1, "Scanner1", "&Scanner", bool(MainCommands.Scanner), command(&TMainCommands::Scanner));
    File1->addSeparator()->setObjectName("N4");
    Quit1 = entry(File1, "Quit1", "&Quit", true, &TFrm_Main::Quit1Click);
    Setup1 = menuBar()->addMenu("&Device");
    Setup1->setObjectName("Setup1");
    ManualMode1 = entry(Setup1, "ManualMode1", "&Manual mode", bool(MainCommands.ManualMode),
                        command(&TMainCommands::ManualMode));
    Setup1->addSeparator()->setObjectName("N3");
    M_CreateClone = entry(Setup1, "M_CreateClone", "Create clone", bool(MainCommands.CreateClone),
                          command(&TMainCommands::CreateClone));
    M_ProgramClone = entry(Setup1, "M_ProgramClone", "Program clone", bool(MainCommands.ProgramClone),
                           command(&TMainCommands::ProgramClone));
    Setup1->addSeparator()->setObjectName("N5");
    M_FactoryDefaults =
        entry(Setup1, "M_FactoryDefaults", "Factory defaults", true, &TFrm_Main::M_FactoryDefaultsClick);
    M_ClearEEPROM = entry(Setup1, "M_ClearEEPROM", "Clear EEPROM", true, &TFrm_Main::M_ClearEEPROMClick);
    M_ClearNonVolatileMemory =
        entry(Setup1, "M_ClearNonVolatileMemory", "Clear memory", true, &TFrm_Main::M_ClearNonVolatileMemoryClick);
    Setup1->addSeparator()->setObjectName("N6");
    M_Reset = entry(Setup1, "M_Reset", "Reset", true, &TFrm_Main::M_ResetClick);
    Options1 = menuBar()->addMenu("&Options");
    Options1->setObjectName("Options1");
    Language1 = entry(Options1, "Language1", "&Language", true, &TFrm_Main::Language1Click);
    M_Support = entry(Options1, "M_Support", "Support", true, &TFrm_Main::M_SupportClick);
    M_Support->setCheckable(true);
    N1 = menuBar()->addMenu("?");
    N1->setObjectName("N1");
    Help1 = entry(N1, "Help1", "&Help", true, &TFrm_Main::Help1Click);
    FSWUpdate1 = entry(N1, "FSWUpdate1", "&FW Update", bool(MainCommands.FirmwareUpdate),
                       command(&TMainCommands::FirmwareUpdate));
    // Starts disabled even if its command is bound; SetEntryEnabled can switch it on later.
    FSWUpdate1->setEnabled(false);
    M_TPS_Update = entry(N1, "M_TPS_Update", "PROFINET-FW Update", true, &TFrm_Main::M_TPS_UpdateClick);
    M_TPS_Update->setEnabled(false);
    M_SystemInfo = entry(N1, "M_SystemInfo", "System info", true, &TFrm_Main::M_SystemInfoClick);
    M_SystemInfo->setEnabled(false);  // until the device is available
    M_Support->setEnabled(false);
    About1 = entry(N1, "About1", "&About", true, &TFrm_Main::About1Click);
}

void TFrm_Main::SetEntryEnabled(QAction* entry, bool enabled) { entry->setEnabled(enabled && CommandBuilt(entry)); }

// Acts on the menu's own action in the menu bar, so the entries inside keep their separate states
// and have them again when the menu is enabled.
void TFrm_Main::SetSetupMenuEnabled(bool enabled) { Setup1->menuAction()->setEnabled(enabled); }

bool TFrm_Main::SetupMenuEnabled() const { return Setup1->menuAction()->isEnabled(); }

void TFrm_Main::FormCreate()
{
    SetAppFolder(ProgramFolder());
    // The same flags that a new configuration of variant 1 sets: 1, 0 and 0.
    FamilyFlag10 = 1;
    FamilyFlag30 = 0;
    FamilyFlag40 = 0;
    InitConfigState();
    LinkState.DeviceAvailable = 0;
    SetSetupMenuEnabled(false);
    // Read before the translations and the menu texts, which depend on the language.
    ReadKonfigCfg();
    LoadQtTranslations(LanguageIndex);
    std::string lockError;
    // The error text is compared word for word below, so the wording "already held" is part of the
    // contract with the lock: it selects text 39, while any other error is shown inside text 132.
    if (!InstanceMutex().Acquire(qzplatform::InstanceLockPath("QZ_TALVO_9_HOST"), &lockError)) {
        // Another instance holds the lock, or the lock file cannot be used safely (for example
        // a folder other users can write): either way this instance does not run.
        const std::u16string text = lockError == "already held"
                                        ? SectionText(39, u"ERR_HOST", 80)
                                        : FormatText(SectionText(132, u"ERR_HOST", 80), {Utf8ToUtf16(lockError)});
        GetPrompts().MessageBox(MsgKind::Information, u"Error", text, MsgButtons::Ok);
        // Only a mark: the rest of FormCreate still runs, so the window is complete and can be
        // destroyed in the normal way. RunQzConfig checks the mark before it shows the window and
        // returns 1.
        TerminateRequested = true;
    }
    WindowsGeneration = GetWindowsNtVersion();
    File1->setTitle(ToQString(DiskText(1, false)));
    Open1->setText(ToQString(DiskText(2, false)));
    Scanner1->setText(ToQString(DiskText(90, false)));
    M_FactoryDefaults->setText(ToQString(DiskText(264, false)));
    M_ClearEEPROM->setText(ToQString(DiskText(265, false)));
    M_ClearNonVolatileMemory->setText(ToQString(DiskText(416, false)));
    // Overrides the state from BuildMenu, so a bound command alone does not make the entry
    // available at the start.
    Scanner1->setEnabled(false);
    M_ClearEEPROM->setVisible(false);
    Quit1->setText(ToQString(DiskText(3, false)));
    New1->setText(ToQString(DiskText(33, false)));
    Setup1->setTitle(ToQString(DiskText(6, false)));
    ManualMode1->setText(ToQString(DiskText(7, false)));
    M_CreateClone->setText(ToQString(DiskText(307, false)));
    M_ProgramClone->setText(ToQString(DiskText(308, false)));
    M_Reset->setText(ToQString(DiskText(298, false)));
    Options1->setTitle(ToQString(DiskText(11, false)));
    Language1->setText(ToQString(DiskText(12, false)));
    Help1->setText(ToQString(DiskText(16, false)));
    M_Support->setText(ToQString(DiskText(350, false)));
    M_SystemInfo->setText(ToQString(DiskText(429, false)));
    About1->setText(ToQString(DiskText(17, false)));
    LocalizeForm(this);
    // The heading of the message panel's hint.
    if (MessageHintHeading.empty()) MessageHintHeading = StatText(22);
    ActiveStatusBar = StatusBar1;
    StatusBar1->repaint();
    if (!ReceiveThread) ReceiveThread = new C_ThrRcv(true);
    // The window is 717 high and cannot be shrunk, so on a low screen it goes to the top left
    // corner, where its menu stays within reach.
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->geometry().height() < 600) move(0, 0);
    // The order counts: the bar is scaled, its frame is fitted with 6 pixels to spare, the full
    // width is set, and only then are the panel widths saved as the base for later resizing.
    ScaleStatusBar(StatusBar1, uint16_t(width()));
    P_StatusBar->setFixedHeight(StatusBar1->height() + 6);
    // The bar spans the window's client width, as it will once the window is laid out.
    StatusBar1->resize(width(), StatusBar1->height());
    SaveStatusPanelWidths(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth);
    ClearStatusDisplay(ActiveStatusBar);
    SetDeviceWaitWindow([](const std::u16string& text) { ShowWaitForDeviceModal(text); });
    // These hooks capture this window, so FormDestroy must clear them before the window is gone.
    MainWindowHooks.SetTimer1Enabled = [this](bool on) {
        if (on)
            Timer1.start();
        else
            Timer1.stop();
    };
    // Pending timer ticks and clicks are delivered inside this call, so a caller has to expect
    // their handlers to run before it returns.
    MainWindowHooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
    MainWindowHooks.SetTpsUpdateEnabled = [this](bool on) { SetEntryEnabled(M_TPS_Update, on); };
    // Started once everything a tick may use is in place; the first tick needs the event loop to
    // be running.
    Timer1.start(700);
    // One-click clone mode has no menu or status bar to operate; the clone panel takes the place
    // of the picture.
    if (OneClickCloneMode) {
        menuBar()->hide();
        StatusBar1->hide();
        Image1->hide();
        P_OneClickClone->show();
    }
}

void TFrm_Main::FormDestroy()
{
    // Stopped first, so that no tick can reach the receive thread or the lists while they are
    // taken down.
    Timer1.stop();
    UsbClose(uint16_t(KonfigC), nullptr);
    delete ReceiveThread;
    ReceiveThread = nullptr;
    ScannerNames.clear();
    FunctionRows.clear();
    SetDeviceWaitWindow(nullptr);
    MainWindowHooks = TMainWindowHooks{};
    // Another window's bar may be the active one, so the pointers are cleared only where they name
    // the bar that goes away with this window.
    if (ActiveStatusBar == StatusBar1) ActiveStatusBar = nullptr;
    if (LastStatusBar == StatusBar1) LastStatusBar = nullptr;
}

// Closing does not delete the window, so the timer is stopped here. RunQzConfig leaves the event
// loop on Closed. Hiding the window for the settings dialog does not come through here and so does
// not end the program.
void TFrm_Main::closeEvent(QCloseEvent* event)
{
    Timer1.stop();
    event->accept();
    emit Closed();
}

void TFrm_Main::StatusBar1Resize()
{
    // Works from the saved widths and not from the current ones, so rounding does not add up over
    // repeated resizes.
    if (SavedStatusBarWidth > 0) ResizeStatusPanels(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth);
}

// Goes through closeEvent, like the close box.
void TFrm_Main::Quit1Click() { close(); }

void TFrm_Main::About1Click()
{
    // The dialog is made after the main window and set to null when the forms are destroyed, hence
    // the check.
    if (Dlg_About) Dlg_About->exec();
}

void TFrm_Main::Language1Click()
{
    if (Dlg_Language) Dlg_Language->exec();
}

// The path is joined without a separator after AppFolder, which therefore has to end with one.
void TFrm_Main::Help1Click() { GetPrompts().ShellOpen(AppFolder + "Documents/" + HelpFileName(LanguageIndex)); }

void TFrm_Main::M_SystemInfoClick()
{
    // A status answer still under way is waited for first; with a result other than 1 the click
    // opens nothing.
    if (WaitPendingStatusAnswer() == 1 && Dlg_SystemInfo) Dlg_SystemInfo->exec();
}
