#include "main/ProgramStart.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include "texts/Prompts.h"
#include <exception>

#include "cluster/UDlg_PrgCluster.h"
#include "clone/CloneWindows.h"
#include "clone/UDlg_CreateClone.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "function/UDlg_Area.h"
#include "function/UDlg_PrgFunction.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "scanner/ScannerList.h"
#include "scanner/UDlg_ScanParAusw.h"
#include "texts/ShowError.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramPictures.h"
#include "main/ServiceCodes.h"
#include "main/StatusHub.h"
#include "main/UDlg_About.h"
#include "main/UDlg_Language.h"
#include "config/ConfigState.h"
#include "main/UDlg_Progress.h"
#include "main/UDlg_SrcAuswahl.h"
#include "main/UDlg_SystemInfo.h"
#include "main/UFrm_Message.h"
#include "main/UPasswordDlg.h"
#include "manual/ManualCommands.h"
#include "manual/UDlg_ManualX.h"
#include "print/PrintConfiguration.h"
#include "setup/UDlg_Setup_1Tool_M1.h"
#include "setup/UDlg_Setup_1Tool_M2.h"
#include "setup/UDlg_Setup_3Tool.h"
#include "texts/DatenPfad.h"
#include "texts/ui/KeyRepeatFilter.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/UDlg_StatusBox.h"
#include "transfer/ProgressWindow.h"
#include "update/UFrm_LoaderConsole.h"

namespace {
std::string programFolder;
TAppMessageHook* keyHook = nullptr;
KeyRepeatFilter* keyRepeats = nullptr;
QtPrompts qtPrompts;
}  // namespace

const std::string& ProgramFolder() { return programFolder; }
void SetProgramFolder(const std::string& folder) { programFolder = folder; }

std::array<TFormInstance, kFormInstanceCount> FormInstances = {{
    {"Frm_Main", nullptr},           {"Dlg_AdvancedOptions", nullptr}, {"Dlg_Program", nullptr},
    {"Dlg_SrcAuswahl", nullptr},     {"Dlg_About", nullptr},           {"Dlg_ProgressBar", nullptr},
    {"Dlg_StatusBox", nullptr},      {"Dlg_PrgCluster", nullptr},      {"Dlg_ManualX", nullptr},
    {"Dlg_Language", nullptr},       {"Dlg_ScannerFull", nullptr},     {"Dlg_ScanParAusw", nullptr},
    {"PasswordDlg", nullptr},        {"Frm_Message", nullptr},         {"Dlg_PrgFunction", nullptr},
    {"Dlg_CreateClone", nullptr},    {"Dlg_Setup_3Tool", nullptr},     {"Dlg_Setup_1Tool_M1", nullptr},
    {"Dlg_Setup_1Tool_M2", nullptr}, {"Dlg_SystemInfo", nullptr},      {"Dlg_Area", nullptr},
}};
QStringList FormCreationOrder;

void TakeCommandLine(const QStringList& arguments)
{
    OneClickCloneMode = arguments.size() >= 1 ? 1 : 0;
    OneClickExitStatus = 1;
    CommandLineFile = arguments.isEmpty() ? std::string() : arguments.front().toStdString();
}

namespace {

template <class Form>
Form* Create(const char* name, Form*& instance, QWidget* owner)
{
    instance = new Form(owner);
    for (auto& f : FormInstances)
        if (std::string_view(f.name) == name) f.form = instance;
    FormCreationOrder << QString::fromLatin1(name);
    return instance;
}

}  // namespace

void CreateForms()
{
    FormCreationOrder.clear();
    // The program ends when its main window closes and only then (RunQzConfig): no other window's
    // closing may end it, whatever its parent. The main window is hidden while the settings dialog
    // or manual mode stands in its place, so Qt would take a box closed then for the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFirmwareUpdate();
    InstallCloneCommands();
    // Every window of the program shows the program icon.
    QApplication::setWindowIcon(QIcon(ProgramIconPicture()));
    MainCommands.ManualMode = [] {
        if (Frm_Main) Frm_Main->ManualMode1Click();
    };
    // Bound before the main window exists: its menu offers what is bound.
    MainCommands.Scanner = [] {
        if (BuildScannerList(ScannerNames, &GlobalErrorInfo)) ScannerParameterDialog();
    };
    Create("Frm_Main", Frm_Main, nullptr);
    Create("Dlg_AdvancedOptions", Dlg_AdvancedOptions, Frm_Main);
    Create("Dlg_Program", Dlg_Program, Frm_Main);
    InstallPrintOut();
    MainCommands.ShowProgramDialog = [] {
        if (Dlg_Program) Dlg_Program->ShowModal();
    };
    MainCommands.BuildScannerList = [](ErrorInfo* error) { return BuildScannerList(ScannerNames, error); };
    Create("Dlg_SrcAuswahl", Dlg_SrcAuswahl, Frm_Main);
    Create("Dlg_About", Dlg_About, Frm_Main);
    Create("Dlg_ProgressBar", Dlg_ProgressBar, Frm_Main);
    SetProgressWindow(Dlg_ProgressBar);
    Create("Dlg_StatusBox", Dlg_StatusBox, Frm_Main);
    Create("Dlg_PrgCluster", Dlg_PrgCluster, Frm_Main);
    Create("Dlg_ManualX", Dlg_ManualX, Frm_Main);
    Create("Dlg_Language", Dlg_Language, Frm_Main);
    Create("Dlg_ScanParAusw", Dlg_ScanParAusw, Frm_Main);
    Create("PasswordDlg", PasswordDlg, Frm_Main);
    Create("Frm_Message", Frm_Message, Frm_Main);
    Create("Dlg_PrgFunction", Dlg_PrgFunction, Frm_Main);
    Create("Dlg_CreateClone", Dlg_CreateClone, Frm_Main);
    Create("Dlg_Setup_3Tool", Dlg_Setup_3Tool, Frm_Main);
    Create("Dlg_Setup_1Tool_M1", Dlg_Setup_1Tool_M1, Frm_Main);
    Create("Dlg_Setup_1Tool_M2", Dlg_Setup_1Tool_M2, Frm_Main);
    Create("Dlg_SystemInfo", Dlg_SystemInfo, Frm_Main);
    Create("Dlg_Area", Dlg_Area, Frm_Main);
    if (!keyHook) {
        keyHook = new TAppMessageHook(qApp);
        qApp->installEventFilter(keyHook);
    }
    // Installed last, so that it sees the keys first: the key hook and every control get a held
    // key's repeats marked as such, also those that the desktop left unmarked.
    if (!keyRepeats) {
        keyRepeats = new KeyRepeatFilter(qApp);
        qApp->installEventFilter(keyRepeats);
    }
}

void DestroyForms()
{
    if (keyRepeats) {
        // A release still held back goes on while the key hook is there to see it.
        keyRepeats->GraceTimeOver();
        qApp->removeEventFilter(keyRepeats);
        delete keyRepeats;
        keyRepeats = nullptr;
    }
    if (keyHook) {
        qApp->removeEventFilter(keyHook);
        delete keyHook;
        keyHook = nullptr;
    }
    SetProgressWindow(nullptr);
    for (auto it = FormInstances.rbegin(); it != FormInstances.rend(); ++it) {
        if (it->form && std::string_view(it->name) != "Frm_Main") delete it->form;
        it->form = nullptr;
    }
    MainCommands.ShowProgramDialog = nullptr;
    RemovePrintOut();
    RemoveFirmwareUpdate();
    RemoveCloneCommands();
    Dlg_CreateClone = nullptr;
    MainCommands.ManualMode = nullptr;
    Dlg_ManualX = nullptr;
    MainCommands.BuildScannerList = nullptr;
    MainCommands.Scanner = nullptr;
    Dlg_ScanParAusw = nullptr;
    Dlg_Program = nullptr;
    Dlg_AdvancedOptions = nullptr;
    Dlg_SrcAuswahl = nullptr;
    Dlg_About = nullptr;
    Dlg_ProgressBar = nullptr;
    Dlg_StatusBox = nullptr;
    Dlg_Language = nullptr;
    PasswordDlg = nullptr;
    Frm_Message = nullptr;
    Dlg_Setup_3Tool = nullptr;
    Dlg_Setup_1Tool_M1 = nullptr;
    Dlg_Setup_1Tool_M2 = nullptr;
    Dlg_SystemInfo = nullptr;
    Dlg_PrgFunction = nullptr;
    Dlg_Area = nullptr;
    delete Frm_Main;
    Frm_Main = nullptr;
}

namespace {

// Whether the event ends a keyboard step: the release of a key, or anything after which the
// program no longer sees that release (it goes to whichever window or program has the keyboard
// then): manual mode's window deactivated, the program inactive, the focus gone from a step
// button. A mouse step is not ended here: its release comes to the button that grabbed the mouse.
bool EndsKeyStep(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
        // A release generated by the key's auto-repeat is no release.
        return !static_cast<QKeyEvent*>(event)->isAutoRepeat();
    case QEvent::ApplicationStateChange:
        return static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive;
    case QEvent::WindowDeactivate: return watched == Dlg_ManualX;
    case QEvent::FocusOut: return qobject_cast<TStepButton*>(watched) != nullptr;
    default: return false;
    }
}

}  // namespace

bool TAppMessageHook::eventFilter(QObject* watched, QEvent* event)
{
    if (StepState == 2 && EndsKeyStep(watched, event)) {
        StepState = 0;
        emit StatusHub::Instance().StepStopped();
        QueueStepStop();
    }
    return QObject::eventFilter(watched, event);
}

int RunQzConfig(QApplication& app, bool runLoop, bool* started)
{
    // The application has taken its own options; what is left after the program name counts.
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    return RunQzConfig(app, arguments, runLoop, started);
}

int RunQzConfig(QApplication& app, const QStringList& arguments, bool runLoop, bool* started)
{
    if (started) *started = false;
    TakeCommandLine(arguments);
    QApplication::setApplicationName("QZ Talvo9");
    app.setApplicationDisplayName(QString());
    if (programFolder.empty()) programFolder = QCoreApplication::applicationDirPath().toStdString();
    CreateForms();
    if (Frm_Main->TerminateRequested) {
        // The program did not run: no caller may take that as success, least of all one that
        // started one-click clone mode and reads the status as "the device was programmed".
        DestroyForms();
        return 1;
    }
    Frm_Main->show();
    if (started) *started = true;
    if (runLoop) {
        QObject::connect(Frm_Main, &TFrm_Main::Closed, &app, [&app] { app.exit(0); });
        app.exec();
        DestroyForms();
    }
    // One-click clone mode tells an unattended caller whether the device was programmed.
    return runLoop && OneClickCloneMode ? OneClickExitStatus : 0;
}

int QzConfigMain(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "--set-service-code") {
        // Administration of the support-mode access codes; no window is opened.
        QCoreApplication core(argc, argv);
        programFolder = QCoreApplication::applicationDirPath().toStdString();
        SetAppFolder(programFolder);
        return RunSetServiceCode(argc >= 3 ? argv[2] : "");
    }
    QApplication app(argc, argv);
    SetPrompts(&qtPrompts);
    return RunReportingFailure([&app] { return RunQzConfig(app, true); });
}

int RunReportingFailure(const std::function<int()>& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        if (Frm_Main) DestroyForms();
        GetPrompts().MessageBox(MsgKind::Error, u"QZ Talvo9", QString::fromLocal8Bit(e.what()).toStdU16String(),
                                MsgButtons::Ok);
        return 1;
    }
}
