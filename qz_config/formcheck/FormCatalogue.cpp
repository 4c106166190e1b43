/*
 * Builds a table of form variants, in which one function puts the global program state in place,
 * shows the form and returns it, and a second one closes it. A FormSession has to be alive and
 * ok() before an entry is opened, because its constructor creates the forms that the entries reach
 * through globals such as Dlg_Program. The openers share and overwrite CurrentImage, SavedImage,
 * CurrentDataPath, the family flags and ScannerNames, so entries are meant to be opened one at a
 * time and closed before the next. SettleWindow brings the geometry up to date after a show or a
 * page change, before ForEachPage hands the window to its visitor.
 */
#include "formcheck/FormCatalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cluster/UDlg_PrgCluster.h"
#include "clone/UDlg_CreateClone.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "function/UDlg_Area.h"
#include "function/UDlg_PrgFunction.h"
#include "link/DeviceIdentity.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/UDlg_About.h"
#include "main/UDlg_Language.h"
#include "main/UDlg_Progress.h"
#include "main/UDlg_SrcAuswahl.h"
#include "main/UDlg_SystemInfo.h"
#include "main/UFrm_Message.h"
#include "main/UPasswordDlg.h"
#include "manual/UDlg_ManualX.h"
#include "scanner/ScannerState.h"
#include "scanner/UDlg_ScanParAusw.h"
#include "setup/SetupWizard.h"
#include "setup/UDlg_Setup_1Tool_M1.h"
#include "setup/UDlg_Setup_1Tool_M2.h"
#include "setup/UDlg_Setup_3Tool.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/DatenPfad.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"
#include "texts/ui/UDlg_StatusBox.h"
#include "update/UFrm_LoaderConsole.h"
#include "FakeProcess.h"

namespace fs = std::filesystem;

// The index is the language number that FormSession takes, so the order is fixed: 1 gives DEUTSCH.
// The extern declaration in the header gives the array external linkage, which a const array would
// not have by itself.
const char* const kLanguageNames[5] = {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"};

namespace {

// Returns an empty string when the folder can't be made; FormSession tests for that before it goes
// on.
std::string MakeTempFolder(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    // mkdtemp replaces the six X in place, so it needs the writable buffer of pattern, and it
    // returns a pointer into that buffer. The result is therefore copied into a new string before
    // pattern goes out of scope.
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// show() returns at once, with layout and resize events possibly still waiting; settling here lets
// the caller measure or picture the window straight away.
QWidget* Shown(QWidget* w)
{
    w->show();
    SettleWindow(w);
    return w;
}

void Hide(QWidget* w) { w->hide(); }

// The settings dialog of a family, loaded from a file: a scanner list of ten standard heads
// (head 3 linear) and the two user sets, the image's defaults with the setup page on.
QWidget* OpenSettings(int family10, int family40, const std::function<void()>& after = nullptr)
{
    ScannerNames.clear();
    // One character is appended per head, so i = 7 gives TYPE_7; the scheme works for single
    // digits only.
    for (int i = 0; i < 10; ++i) ScannerNames.push_back(u"TYPE_" + std::u16string(1, char16_t(u'0' + i)));
    ScannerNames.push_back(u"USER_0_NotDef");
    ScannerNames.push_back(u"USER_1_NotDef");
    // Counts the standard heads only: the list holds 12 names, and the user sets at index 10 and
    // 11 are not included.
    ScannerTypeCount = 10;
    // The whole array is cleared first, so that no flag of an earlier list survives beside the one
    // set for head 3.
    std::fill(std::begin(ScannerFlags), std::end(ScannerFlags), 0);
    ScannerFlags[3] = SCANNER_FLAG_LINEAR;
    SetImageDefaults();
    CurrentImage.Header.SetupFlag = 1;
    // Copied after the last change to the image, so that the current and the saved image are equal
    // when the dialog is activated.
    SavedImage = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.FilePath = "/tmp/FORMS.CDX";
    FamilyFlag10 = family10;
    FamilyFlag40 = family40;
    Dlg_Program->FormActivate();
    // Runs on the activated form but before it is shown: the choices of a variant act on filled
    // controls and are in place at the first display.
    if (after) after();
    return Shown(Dlg_Program);
}

// Resets the family flags only. The image, the scanner list and the data path stay as OpenSettings
// left them, and OpenSettings writes them anew the next time.
void CloseSettings(QWidget* w)
{
    w->hide();
    FamilyFlag10 = FamilyFlag40 = 0;
}

// The cluster editor as New R/L opens it over the cluster at function 0, from the device.
QWidget* OpenClusterEditor(int family40)
{
    SetImageDefaults();
    for (int k = 0; k < 4; ++k) {
        CurrentImage.Functions[k].Used = 1;
        // The values follow 2 + 4 * k: 2, 6, 10 and 14 for functions 0 to 3. Bit 1 is set in all
        // four, and the bits above it hold k.
        CurrentImage.Functions[k].Flags = k == 0 ? 2 : k == 1 ? 6 : k == 2 ? 10 : 14;
    }
    SavedImage = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    FamilyFlag10 = 0;
    FamilyFlag40 = family40;
    // Reads the header, so it has to come after SetImageDefaults.
    for (auto& r : EditBuffer) InitFunctionRecord(CurrentImage.Header, r);
    // Gives the third record the opposite sign of its initial angle. It must follow the loop,
    // which would otherwise overwrite it.
    EditBuffer[2].TeachAngle = -EditBuffer[2].TeachAngle;
    // No index into Functions, so no existing function is named. The openers of the function
    // editor and the area dialog set the same value before they activate their form.
    EditFunctionNumber = -1;
    Dlg_PrgCluster->FormActivate();
    return Shown(Dlg_PrgCluster);
}

// Leaves an empty image and data path behind, so that the four used functions don't reach the next
// form. FamilyFlag10 needs no reset, as the opener already set it to 0.
void CloseClusterEditor(QWidget* w)
{
    w->hide();
    CurrentImage = ConfigImage{};
    SavedImage = CurrentImage;
    CurrentDataPath = TDatenPfad{};
    FamilyFlag40 = 0;
}

// The function editor as New opens it: a fresh record of the family's default function, shown
// in the given mode (each mode group shows other controls).
QWidget* OpenFunctionEditor(int family40, int32_t mode)
{
    SetImageDefaults();
    SavedImage = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    FamilyFlag10 = 0;
    FamilyFlag40 = family40;
    InitFunctionRecord(CurrentImage.Header, EditBuffer[0]);
    // Set between the initialisation and FormActivate: the mode replaces the one in the fresh
    // record, and the form finds it there when it is activated.
    EditBuffer[0].Mode = mode;
    EditFunctionNumber = -1;
    Dlg_PrgFunction->FormActivate();
    return Shown(Dlg_PrgFunction);
}

// The default image and the device as data source remain; FamilyFlag10 was already 0 while the
// editor was open.
void CloseFunctionEditor(QWidget* w)
{
    w->hide();
    FamilyFlag40 = 0;
}

// The area dialog as the function editor's area button opens it; mirrored on a rotating head
// with the setup flag.
QWidget* OpenArea(int setupFlag)
{
    SetImageDefaults();
    // Has to be set before InitFunctionRecord, which is given this header. The family flags are
    // not set here, so the dialog relies on the earlier close functions having put them back to 0.
    CurrentImage.Header.SetupFlag = setupFlag;
    InitFunctionRecord(CurrentImage.Header, EditBuffer[0]);
    EditBuffer[0].Mode = 4;
    EditFunctionNumber = -1;
    // The function editor is activated but not shown; the area dialog is activated second, after
    // the form it is opened from.
    Dlg_PrgFunction->FormActivate();
    Dlg_Area->FormActivate();
    return Shown(Dlg_Area);
}

// Manual mode on a configuration with a few functions, for a device family and type.
QWidget* OpenManualMode(int family10, int family40, uint8_t deviceType)
{
    SetImageDefaults();
    // Numbers 0, 1 and 5 leave a gap, so the used functions are not one unbroken run.
    for (int n : {0, 1, 5}) InitFunctionRecord(CurrentImage.Header, CurrentImage.Functions[n]);
    for (int n : {0, 1, 5}) CurrentImage.Functions[n].Used = 1;
    // Called once the functions are filled in and marked as used; CloseManualMode calls it again
    // after it has changed the image back.
    RebuildFunctionRows();
    SavedImage = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    FamilyFlag10 = family10;
    FamilyFlag40 = family40;
    DeviceTypeByte = deviceType;
    // The function panels show the longest of the values each of their labels can show, so
    // that the pictures show them filled.
    for (QLabel* label : Dlg_ManualX->findChildren<QLabel*>()) {
        QString longest;
        // Lengths are compared in pixels of the label's own font, not in characters, since a
        // shorter string of wide letters can need more room. Among equally wide values the first
        // one stays.
        for (const QString& value : DeclaredValues(label))
            if (label->fontMetrics().horizontalAdvance(value) > label->fontMetrics().horizontalAdvance(longest))
                longest = value;
        // A label without declared values leaves longest empty and keeps the text it has.
        if (!longest.isEmpty()) label->setText(longest);
    }
    return Shown(Dlg_ManualX);
}

// Puts the device type back as well as the family flags. The rows are rebuilt after the image is
// reset, or they would still describe functions 0, 1 and 5.
void CloseManualMode(QWidget* w)
{
    w->hide();
    FamilyFlag10 = FamilyFlag40 = 0;
    DeviceTypeByte = kDefaultDeviceTypeByte;
    SetImageDefaults();
    RebuildFunctionRows();
}

// A setup wizard as Configurate opens it, on a configuration with the setup page on.
QWidget* OpenSetupWizard(TSetupWizard* wizard)
{
    SetImageDefaults();
    CurrentImage.Header.SetupFlag = 1;
    SavedImage = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // Reset comes before FormActivate because the wizard object lives as long as the session and
    // may have been opened before.
    wizard->Reset();
    wizard->FormActivate();
    return Shown(wizard);
}

// The loader's console with a loader that has written a few lines and waits for a key.
struct LoaderConsoleCase {
    // The order of the members matters: they are destroyed from last to first, so the console goes
    // before the child process it was given, and the child before its launcher.
    qzplatform::FakeLauncher launcher;
    std::unique_ptr<qzplatform::ChildProcess> child;
    std::unique_ptr<TFrm_LoaderConsole> console;
};
// Shared by the open and close functions of the console's entry, which capture nothing; null while
// no console is open.
LoaderConsoleCase* OpenLoaderConsole = nullptr;

}  // namespace

// Nothing is opened here. The entries read the form pointers when they are called, so the list may
// be built before a session exists. An entry that leaves out the last field is not resizable.
std::vector<FormCase> FormCatalogue()
{
    std::vector<FormCase> list = {
        {"Frm_Main", "standard", [] { return Shown(Frm_Main); }, Hide},
        {"Dlg_Program", "standard", [] { return OpenSettings(0, 0); }, CloseSettings},
        {"Dlg_Program", "DeviceNet",
         [] {
             return OpenSettings(0, 0, [] {
                 Dlg_Program->RBG_Fieldbus->setItemIndex(1);
                 // Setting the index is followed by an explicit call of the click handler, so that
                 // the form reacts to the choice as it would to the user's.
                 Dlg_Program->RBG_FieldbusClick();
             });
         },
         CloseSettings},
        {"Dlg_Program", "setup teach",
         [] {
             return OpenSettings(0, 0, [] {
                 Dlg_Program->RBG_SetUp->setItemIndex(0);
                 ShowSetupMode(Dlg_Program);
                 // Makes the setup page the current one, so ForEachPage visits it first, with an
                 // empty page name, and the other visible pages after it.
                 Dlg_Program->PGC_Settings->setCurrentIndex(PAGE_SETUP);
             });
         },
         CloseSettings},
        {"Dlg_Program", "64 functions", [] { return OpenSettings(0, 1); }, CloseSettings},
        {"Dlg_Program", "4 functions", [] { return OpenSettings(1, 0); }, CloseSettings},
        {"Dlg_Program", "4 functions R-L",
         [] {
             // The first argument is the flag of the family with 4 functions, the second that of
             // the family with 64; the standard variants pass 0 for both.
             return OpenSettings(1, 0, [] {
                 Dlg_Program->CHB_TS_RL_Mode->setChecked(true);
                 Dlg_Program->CHB_TS_RL_ModeClick();
             });
         },
         CloseSettings},
        {"Dlg_Program", "custom settings", [] { return OpenSettings(0, 0, [] { Dlg_Program->ApplyServiceLevel(2); }); },
         [](QWidget* w) {
             // The dialog is reused by other entries, so the service level goes back to 0 before
             // it is hidden.
             Dlg_Program->ApplyServiceLevel(0);
             CloseSettings(w);
         }},
        {"Dlg_AdvancedOptions", "standard",
         [] {
             Dlg_AdvancedOptions->FormActivate();
             return Shown(Dlg_AdvancedOptions);
         },
         Hide},
        {"Dlg_About", "standard", [] { return Shown(Dlg_About); }, Hide},
        {"Dlg_SystemInfo", "no device", [] { return Shown(Dlg_SystemInfo); }, Hide},
        {"Dlg_Language", "standard", [] { return Shown(Dlg_Language); }, Hide},
        {"Dlg_SrcAuswahl", "load",
         [] {
             // One dialog serves both entries: 0 shows it for loading, 1 for saving. Both set the
             // mode before showing, so neither depends on which ran first.
             SourceDialogMode = 0;
             return Shown(Dlg_SrcAuswahl);
         },
         Hide},
        {"Dlg_SrcAuswahl", "save",
         [] {
             SourceDialogMode = 1;
             return Shown(Dlg_SrcAuswahl);
         },
         Hide},
        {"PasswordDlg", "standard", [] { return Shown(PasswordDlg); }, Hide},
        {"Dlg_CreateClone", "replace a clone",
         [] {
             Dlg_CreateClone->EB_Comment->setText("Machine 12, spindle 2: clone after the tool change of 12.03.");
             // The two values are put into the hint text, so that the label is measured with real
             // contents instead of its bare pattern.
             Dlg_CreateClone->L_Hint->setText(ToQString(FormatText(StatText(33), {u"Machine 12 spindle 2", u".clns"})));
             return Shown(Dlg_CreateClone);
         },
         Hide},
        {"Dlg_ProgressBar", "upload",
         [] {
             Dlg_ProgressBar->SetCaption(DiskText(118, false));
             Dlg_ProgressBar->SetPosition(40);
             return Shown(Dlg_ProgressBar);
         },
         Hide},
        {"Dlg_StatusBox", "wait",
         [] {
             ShowStatusBox(DiskText(119, false), StatText(29));
             // Shown settles the box and supplies the return value; the pair to ShowStatusBox is
             // HideStatusBox, which is why this entry doesn't close with Hide.
             return Shown(Dlg_StatusBox);
         },
         [](QWidget*) { HideStatusBox(); }},
        {"Dlg_StatusBox", "printing",
         [] {
             ShowStatusBox(DiskText(116, true), DiskText(117, true));
             return Shown(Dlg_StatusBox);
         },
         [](QWidget*) { HideStatusBox(); }},
        {"Dlg_PrgCluster", "standard", [] { return OpenClusterEditor(0); }, CloseClusterEditor, true},
        {"Dlg_PrgCluster", "64 functions", [] { return OpenClusterEditor(1); }, CloseClusterEditor, true},
        {"Dlg_PrgFunction", "mode 0", [] { return OpenFunctionEditor(0, 0); }, CloseFunctionEditor, true},
        {"Dlg_PrgFunction", "mode 3", [] { return OpenFunctionEditor(0, 3); }, CloseFunctionEditor, true},
        {"Dlg_PrgFunction", "mode 4 (timed)", [] { return OpenFunctionEditor(0, 4); }, CloseFunctionEditor, true},
        {"Dlg_PrgFunction", "mode 128", [] { return OpenFunctionEditor(0, 128); }, CloseFunctionEditor, true},
        {"Dlg_PrgFunction", "mode 129", [] { return OpenFunctionEditor(0, 129); }, CloseFunctionEditor, true},
        {"Dlg_PrgFunction", "64 functions", [] { return OpenFunctionEditor(1, 0); }, CloseFunctionEditor, true},
        {"Dlg_Area", "standard", [] { return OpenArea(0); }, Hide},
        {"Dlg_Area", "mirrored", [] { return OpenArea(1); }, Hide},
        {"Dlg_ManualX", "PROFIBUS", [] { return OpenManualMode(0, 0, 0x20); }, CloseManualMode},
        {"Dlg_ManualX", "DeviceNet", [] { return OpenManualMode(0, 0, 0x23); }, CloseManualMode},
        {"Dlg_ManualX", "4 functions", [] { return OpenManualMode(1, 0, kDefaultDeviceTypeByte); }, CloseManualMode},
        {"Dlg_ManualX", "64 functions", [] { return OpenManualMode(0, 1, kDefaultDeviceTypeByte); }, CloseManualMode},
        {"Dlg_Setup_1Tool_M1", "standard", [] { return OpenSetupWizard(Dlg_Setup_1Tool_M1); }, Hide},
        {"Dlg_Setup_1Tool_M2", "standard", [] { return OpenSetupWizard(Dlg_Setup_1Tool_M2); }, Hide},
        {"Dlg_Setup_3Tool", "standard", [] { return OpenSetupWizard(Dlg_Setup_3Tool); }, Hide},
        {"Dlg_ScanParAusw", "user sets",
         [] {
             // Replaces the scanner list that OpenSettings builds; OpenSettings starts with
             // clear(), so a later settings entry gets its own list again.
             ScannerNames = {u"WZ_AutoDetect", u"USER_0_Sample head 15", u"USER_1_NotDef"};
             return Shown(Dlg_ScanParAusw);
         },
         Hide},
        {"Frm_LoaderConsole", "loader running",
         [] {
             OpenLoaderConsole = new LoaderConsoleCase;
             OpenLoaderConsole->child = OpenLoaderConsole->launcher.Start("/app/fwldr32", {}, nullptr);
             // The console is handed the child itself, so the child has to be started first.
             OpenLoaderConsole->console = std::make_unique<TFrm_LoaderConsole>(*OpenLoaderConsole->child, Frm_Main);
             const char text[] = "Firmware loader\nFile: F619_118.HEX\n *  c00\rPlease press any key!";
             // sizeof counts the terminating zero of the literal, which is not part of the output.
             OpenLoaderConsole->console->TakeOutput(text, sizeof text - 1);
             return Shown(OpenLoaderConsole->console.get());
         },
         [](QWidget*) {
             // This form is made by its open function and not by CreateForms, so it is deleted
             // instead of hidden.
             delete OpenLoaderConsole;
             OpenLoaderConsole = nullptr;
         },
         true},
        {"Frm_Message", "wait for the device",
         [] {
             Frm_Message->L_Message->setText(ToQString(StatText(81)));
             return Shown(Frm_Message);
         },
         Hide},
    };
    return list;
}

// ok_ stays false on each early return. The object is complete even then, so the destructor still
// runs and removes whatever folders were made.
FormSession::FormSession(const std::string& stagedAppDir, int language)
{
    appDir_ = MakeTempFolder("qz_forms_app");
    lockDir_ = MakeTempFolder("qz_forms_lock");
    if (appDir_.empty() || lockDir_.empty()) return;
    std::error_code ec;
    for (const char* folder : {"TEXTE_UNI", "Documents"})
        fs::copy(fs::path(stagedAppDir) / folder, fs::path(appDir_) / folder, fs::copy_options::recursive, ec);
    if (ec) return;
    fs::create_directories(fs::path(appDir_) / "CD_DATA", ec);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // CreateForms runs. Language 2 writes the line L:2.
    std::ofstream(fs::path(appDir_) / "Konfig.Cfg") << "A:50\r\nC:1\r\nM:3\r\nL:" << language << "\r\n";
    ::setenv("QZ_INSTANCE_LOCK_DIR", lockDir_.c_str(), 1);
    ::setenv("QZ_DEVSIM", (lockDir_ + "/no-device.sock").c_str(), 1);
    // Must exist before CreateForms, so that a question asked during start-up already gets a
    // scripted answer.
    prompts_ = std::make_unique<ScriptedPrompts>();
    ResetMainState();
    SetProgramFolder(appDir_);
    CreateForms();
    // SettleWindow processes events and would deliver this timer's ticks too, changing forms while
    // they are being measured.
    Frm_Main->Timer1.stop();
    ok_ = !Frm_Main->TerminateRequested;
}

FormSession::~FormSession()
{
    // The constructor may have returned before CreateForms, in which case there are no forms to
    // destroy. Otherwise they go first, while the prompts, the environment and the folders still
    // exist.
    if (Frm_Main) DestroyForms();
    ReleaseInstanceLock();
    prompts_.reset();
    ::unsetenv("QZ_DEVSIM");
    ::unsetenv("QZ_INSTANCE_LOCK_DIR");
    ResetMainState();
    CurrentDataPath = TDatenPfad{};
    ScannerNames.clear();
    ScannerTypeCount = 0;
    // The overloads with an error code don't throw on a file system error; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    if (!appDir_.empty()) fs::remove_all(appDir_, ec);
    if (!lockDir_.empty()) fs::remove_all(lockDir_, ec);
}

void SettleWindow(QWidget* window)
{
    if (QLayout* layout = window->layout()) layout->activate();
    // Handling one round of events can post new ones, such as a resize that asks for another
    // layout, so one pass may not be enough.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// With four tabs, tab 1 current and tab 2 hidden, the visits are: empty name, tab 0, tab 3; then
// tab 1 is made current again.
void ForEachPage(QWidget* window, const std::function<void(const QString& page)>& visit)
{
    visit(QString());
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (tabs->window() != window) continue;  // a dialog owned by this window
        const int kept = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The kept page was already seen in the first visit, the one with the empty name.
            if (i == kept || !tabs->isTabVisible(i)) continue;
            tabs->setCurrentIndex(i);
            SettleWindow(window);
            visit(tabs->widget(i)->objectName());
        }
        // Leaves the tab widget as it was found, so the next one in the list is visited with this
        // one on its original page.
        tabs->setCurrentIndex(kept);
        SettleWindow(window);
    }
}
