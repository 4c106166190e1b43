/*
 * Builds the modal settings dialog of a device configuration in code, at fixed pixel positions,
 * and keeps its controls in step with the configuration image. The constructor creates the pages,
 * connects the signals and then loads texts and lists, and the last two steps need the controls to
 * exist. FormActivate fits the dialog to the device family and data source, takes a snapshot of
 * CurrentImage and copies the image into the form. Click handlers adjust dependent controls;
 * filling the form by code does not trigger them, so FormActivate calls some directly. Status
 * results arrive through StatusHub.
 */
#include "editors/UDlg_Program.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <cstring>
#include <string>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "editors/HeaderSettings.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/TStatusBar.h"
#include "scanner/ScannerList.h"
#include "scanner/ScannerState.h"
#include "texts/DatenPfad.h"
#include "texts/ErrorInfo.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/MotionButtons.h"
#include "texts/ui/NumberEdit.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TPanel.h"
#include "texts/ui/TRadioGroup.h"
#include "texts/ui/TabKeys.h"
#include "texts/Conversions.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

// Set by the constructor and reset by the destructor if it still points to that instance, so it is
// null while no dialog exists.
TDlg_Program* Dlg_Program = nullptr;
// Optional hooks to other forms. An empty hook means that the form is not there, and
// KeepUnbuiltCommandsDisabled then greys the button that would need it.
TProgramDialogServices ProgramDialogServices;

namespace {

// Starting size in pixels. The build methods place their controls against it, while FitFormToTexts
// may enlarge the form later, so code that runs after construction must ask width() and not rely
// on this constant.
constexpr int kClientWidth = 638;
constexpr int kClientHeight = 453;
constexpr int kStatusBarHeight = 20;

// The parent owns the button. The object name matters beyond styling: BindEvents collects command
// buttons by the "BN_" prefix, so a button named otherwise escapes that bookkeeping.
QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y, int w = 80, int h = 26)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    return b;
}

// Many callers drop the returned pointer or use it just to set a property; the parent keeps the
// label alive and deletes it.
QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int w = 140)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 18);
    return l;
}

// Item order is part of the contract: handlers test itemIndex(), so swapping two items changes the
// meaning of a choice.
TRadioGroup* Group(QWidget* parent, const char* name, const char* title, const QStringList& items, int x, int y, int w,
                   int h)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setTitle(QString::fromUtf8(title));
    g->setItems(items);
    g->setGeometry(x, y, w, h);
    return g;
}

// An empty `items` list is allowed and gives a box that is filled later, as with the default mode
// list in FormActivate.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, int x, int y, int w = 150)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setGeometry(x, y, w, 22);
    return c;
}

// A numeric edit: `decimals` 0 makes it an integer field.
TExtendEdit* Edit(QWidget* parent, const char* name, int x, int y, int decimals, double min, double max, int w = 80)
{
    return NumberEdit(parent, name, x, y, decimals, min, max, w);
}

// One row of the basic panel at height `y`: the counter (read-only), alarm level, object angle,
// teach angle, tolerance and intensity of one function; `suffix` ends the controls' names.
void BasicRowEdits(QWidget* panel, const int* colX, int y, const char* suffix, TExtendEdit*& counter,
                   TExtendEdit*& alarm, TExtendEdit*& objectAngle, TExtendEdit*& angle, TExtendEdit*& tolerance,
                   QComboBox*& intensity)
{
    // Builds a name such as "EB_TS_CounterX" from base and suffix. The returned string is a
    // temporary that lives until the end of the calling statement, so its c_str() must not be
    // stored.
    auto name = [suffix](const char* base) { return std::string(base) + suffix; };
    counter = Edit(panel, name("EB_TS_Counter").c_str(), colX[0], y, 0, -100, 200000);
    counter->setEnabled(false);
    alarm = Edit(panel, name("EB_TS_AlarmCounter").c_str(), colX[1], y, 0, -100, 200000);
    objectAngle = Edit(panel, name("EB_TS_ObjectAngle").c_str(), colX[2], y, 2, -100, 360);
    angle = Edit(panel, name("EB_TS_Angle").c_str(), colX[3], y, 2, -100, 360);
    tolerance = Edit(panel, name("EB_TS_Tolerance").c_str(), colX[4], y, 2, -100, 360);
    intensity = Combo(panel, name("CB_TS_Intensity").c_str(), {"Low", "Medium", "High", "Very High"}, colX[5], y, 110);
}

// With `bordered` false the frame is dropped, which lets a panel serve as a plain cover over other
// controls.
TPanel* Panel(QWidget* parent, const char* name, int x, int y, int w, int h, bool bordered = true)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(x, y, w, h);
    if (!bordered) p->setFrameShape(QFrame::NoFrame);
    return p;
}

// The page starts without a parent; addTab hands it to the tab widget, which owns it from then on.
// Tab indexes follow the order of these calls, and the PAGE_ constants passed to setTabVisible and
// setCurrentIndex have to match that order.
QWidget* Page(QTabWidget* tabs, const char* name, const char* caption)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, QString::fromUtf8(caption));
    return page;
}

// One list item from a language text; each text is copied before the next lookup.
void AddText(QComboBox* box, const char16_t* text) { box->addItem(ToQString(text)); }

}  // namespace

// The order of steps matters: pages first, then BindEvents, which uses the control pointers and
// searches the children, and FormCreate last, because it replaces the provisional English texts of
// the controls.
TDlg_Program::TDlg_Program(QWidget* owner) : QDialog(owner)
{
    // Done before the pages are built, so that code reached during construction can already find
    // the dialog through the global pointer.
    Dlg_Program = this;
    setObjectName(QStringLiteral("Dlg_Program"));
    setWindowTitle(QStringLiteral("QZ-Config / Settings"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    setProperty("HelpContext", 5);

    // Created before the other children: siblings made later are stacked above it, so the
    // full-size frame stays behind them and does not take their mouse clicks.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setGeometry(0, 0, kClientWidth, kClientHeight);
    Bevel1->setProperty("overlay", true);  // the frame behind the dialog's controls

    PGC_Settings = new QTabWidget(this);
    PGC_Settings->setObjectName(QStringLiteral("PGC_Settings"));
    PGC_Settings->setProperty("tag", 201);
    PGC_Settings->setGeometry(2, 2, kClientWidth - 4, 392);
    KeepHiddenPagesUnreachable(PGC_Settings);
    // The tabs are added in index order, from the tool page at 0 to the custom page at 8.
    // Inserting a page in between shifts the indexes of those after it.
    TS_ToolSettings = Page(PGC_Settings, "TS_ToolSettings", "T&ool-Settings");
    TS_ToolSettings->setProperty("tag", 81);
    TS_ToolSettings->setProperty("HelpContext", 6);
    TS_GlobalSettings = Page(PGC_Settings, "TS_GlobalSettings", "&Global-Settings");
    TS_GlobalSettings->setProperty("tag", 82);
    TS_GlobalSettings->setProperty("HelpContext", 7);
    TS_OutputSettings = Page(PGC_Settings, "TS_OutputSettings", "Output-Settings");
    TS_OutputSettings->setProperty("tag", 83);
    TS_InputSettings = Page(PGC_Settings, "TS_InputSettings", "Input-Settings");
    TS_InputSettings->setProperty("tag", 294);
    TS_Fieldbus = Page(PGC_Settings, "TS_Fieldbus", "xFieldbus");
    TS_Fieldbus->setProperty("tag", 421);
    TS_DefaultSettings = Page(PGC_Settings, "TS_DefaultSettings", "&Default-Settings");
    TS_DefaultSettings->setProperty("tag", 84);
    TS_DefaultSettings->setProperty("HelpContext", 5);
    TS_Setup = Page(PGC_Settings, "TS_Setup", "TS_Setup");
    TS_Setup->setProperty("tag", 201);
    TS_FullExtensions = Page(PGC_Settings, "TS_FullExtensions", "Full Extensions");
    TS_CustomSettings = Page(PGC_Settings, "TS_CustomSettings", "CustomSettings");

    BuildToolPage();
    BuildGlobalPage();
    BuildOutputPage();
    BuildInputPage();
    BuildFieldbusPage();
    BuildDefaultPage();
    BuildSetupPage();
    BuildExtensionPages();
    BuildBottomRow();
    BindEvents();

    // The advanced dialog exists independently of this one and may be absent. The stored callback
    // captures `this`, which is why the destructor has to empty it again.
    if (Dlg_AdvancedOptions) {
        Dlg_AdvancedOptions->RefillFunctionGrid = [this] { FillFunctionGrid(STG_FuncTab); };
    }
    // What the status decoding delivers into this dialog.
    StatusHub& hub = StatusHub::Instance();
    // Passing `this` as the context object ties each of these connections to the dialog's
    // lifetime: Qt drops them when the dialog is destroyed, so the lambdas cannot run on a dead
    // object.
    connect(&hub, &StatusHub::SetupTestScan, this, [this](int32_t angle) { ShowTestScanResult(angle); });
    connect(&hub, &StatusHub::ProgramModuleLabels, this,
            [this](const QString& io, const QString& tools, const QString& rl) {
                L_IO_Module->setText(io);
                L_ToolAnz->setText(tools);
                L_TS_RL_Block->setText(rl);
            });
    // Field 0 goes to the first row of the basic panel; any other number goes to the second row,
    // whose controls carry the X suffix.
    connect(&hub, &StatusHub::ProgramObjectAngle, this, [this](int field, double value) {
        (field == 0 ? EB_TS_ObjectAngle : EB_TS_ObjectAngleX)->SetValue(value);
    });
    // Whether clusters may be taught changed: the Teach button follows while this dialog is the
    // window in front.
    connect(&hub, &StatusHub::TeachPermissionChanged, this, [this] {
        // The handler recomputes the button states for the current row. With another modal window
        // in front nothing is done here.
        if (QApplication::activeModalWidget() == this) STG_FuncTabClick();
    });
    connect(&hub, &StatusHub::ProgramGridRowChanged, this, [this](uint16_t f) { RefreshGridRow(STG_FuncTab, f); });
    // A restarted device may have detected another head: in front, the dialog reads its name.
    connect(&hub, &StatusHub::DeviceBackAfterReset, this, [this] {
        // The name is read from the device only in window mode 2. ReadAutoDetectName has to run
        // before the label is drawn, because the label shows what was read.
        if (WindowMode != 2) return;
        ReadAutoDetectName();
        ShowScannerLabel(this);
    });
    // Comes after the connections. The list filling in it triggers no user handler, since those
    // listen to signals that report user actions.
    FormCreate();
}

// The child widgets are still alive in this body and are deleted afterwards by the base class, so
// shared pointers to the status bar must be cleared here. Each one is cleared only if it still
// refers to this dialog's object, which leaves a newer owner untouched.
TDlg_Program::~TDlg_Program()
{
    if (ActiveStatusBar == StatusBar1) ActiveStatusBar = nullptr;
    if (LastStatusBar == StatusBar1) LastStatusBar = nullptr;
    // The callback holds this dialog's address; left in place, a later refill from the advanced
    // dialog would use a deleted object.
    if (Dlg_AdvancedOptions) Dlg_AdvancedOptions->RefillFunctionGrid = nullptr;
    if (Dlg_Program == this) Dlg_Program = nullptr;
}

// Two layouts share this page: the function grid with its list buttons, and the basic panel over
// the same area. FormActivate shows one of them according to the device family.
void TDlg_Program::BuildToolPage()
{
    QWidget* p = TS_ToolSettings;
    BN_Teach = Button(p, "BN_Teach", "&Teach", 5, 4);
    BN_Teach->setProperty("tag", 21);
    BN_Start = Button(p, "BN_Start", "St&art", 90, 4);
    BN_Start->setProperty("tag", 20);
    BN_Stop = Button(p, "BN_Stop", "xSto&p", 175, 4);
    BN_Stop->setProperty("tag", 202);
    BN_ClearCounters = Button(p, "BN_ClearCounters", "xClear Counters", 5, 32, 165);
    BN_ClearCounters->setProperty("tag", 450);
    GB_Globals = new QGroupBox(QStringLiteral("System Status"), p);
    GB_Globals->setObjectName(QStringLiteral("GB_Globals"));
    GB_Globals->setProperty("tag", 88);
    GB_Globals->setGeometry(270, 0, 355, 60);
    L_TS_Scanner = Label(GB_Globals, "L_TS_Scanner", "---------", 8, 16, 165);
    L_IO_Module = Label(GB_Globals, "L_IO_Module", "---------", 180, 16, 165);
    L_ToolAnz = Label(GB_Globals, "L_ToolAnz", "---------", 8, 36, 165);
    L_TS_RL_Block = Label(GB_Globals, "L_TS_RL_Block", "--------", 180, 36, 165);

    STG_FuncTab = new QTableWidget(p);
    STG_FuncTab->setObjectName(QStringLiteral("STG_FuncTab"));
    STG_FuncTab->setGeometry(5, 64, 620, 260);

    BN_Delete = Button(p, "BN_Delete", "De&lete", 5, 330);
    BN_Delete->setProperty("tag", 32);
    BN_New = Button(p, "BN_New", "&New", 90, 330);
    BN_New->setProperty("tag", 33);
    BN_New_RL = Button(p, "BN_New_RL", "Ne&w R/L", 175, 330);
    BN_New_RL->setProperty("tag", 283);
    BN_Change = Button(p, "BN_Change", "C&hange", 260, 330);
    BN_Change->setProperty("tag", 34);

    // The basic panel of the small model covers the grid and the buttons under it.
    PN_TS_Basic = Panel(p, "PN_TS_Basic", 5, 64, 620, 295);
    // Starts hidden; FormActivate shows it when FamilyFlag10 is set and hides the grid and list
    // buttons at the same time.
    PN_TS_Basic->setVisible(false);
    // A child widget is not sure to paint its own background, so without this the grid below could
    // show through the panel.
    PN_TS_Basic->setAutoFillBackground(true);
    QWidget* b = PN_TS_Basic;
    Label(b, "L_TS_Mode", "Mode", 8, 8, 60)->setProperty("tag", 52);
    CB_TS_Mode = Combo(b, "CB_TS_Mode", {"Presence", "Breakage", "Special"}, 70, 6, 160);
    CHB_TS_RL_Mode = new QCheckBox(QStringLiteral("R/L Mode"), b);
    CHB_TS_RL_Mode->setObjectName(QStringLiteral("CHB_TS_RL_Mode"));
    CHB_TS_RL_Mode->setGeometry(250, 8, 120, 20);
    RBG_BasicInput = Group(b, "RBG_BasicInput", "Setting For Input 1", {"Teach", "Function Selector"}, 390, 2, 220, 62);
    RBG_BasicInput->setProperty("tag", 295);
    // Left edges of the six columns, 90 pixels apart. The headings and both edit rows use the same
    // array, so moving a column here moves all three together.
    const int colX[6] = {40, 130, 220, 310, 400, 490};
    Label(b, "L_TS_Counter", "Counter", colX[0], 72, 85)->setProperty("tag", 60);
    Label(b, "L_TS_AlarmCounter", "Alarm Counter", colX[1], 72, 85)->setProperty("tag", 136);
    Label(b, "L_TS_ObjectAngle", "Object Angle", colX[2], 72, 85)->setProperty("tag", 56);
    Label(b, "L_TS_Angle", "Teach Angle", colX[3], 72, 85)->setProperty("tag", 57);
    Label(b, "L_TS_Tolerance", "Tolerance", colX[4], 72, 85)->setProperty("tag", 58);
    Label(b, "L_TS_Intensity", "Intensity", colX[5], 72, 85)->setProperty("tag", 59);
    L_R_FuncBasic = Label(b, "L_R_FuncBasic", "R", 8, 96, 28);
    // The first row has an empty suffix, so its counter is named "EB_TS_Counter". The pointers are
    // passed by reference and the helper stores the new controls directly in the dialog's fields.
    BasicRowEdits(b, colX, 94, "", EB_TS_Counter, EB_TS_AlarmCounter, EB_TS_ObjectAngle, EB_TS_Angle, EB_TS_Tolerance,
                  CB_TS_Intensity);
    BN_Start_R = Button(b, "BN_Start_R", "Start R", 40, 124);
    BN_Teach_R = Button(b, "BN_Teach_R", "Teach R", 130, 124);
    BN_Clear = Button(b, "BN_Clear", "Clear", 220, 124);
    L_L_FuncBasic = Label(b, "L_L_FuncBasic", "L", 8, 170, 28);
    // The second row has the same controls with an X suffix, 74 pixels lower: 168 against 94.
    BasicRowEdits(b, colX, 168, "X", EB_TS_CounterX, EB_TS_AlarmCounterX, EB_TS_ObjectAngleX, EB_TS_AngleX,
                  EB_TS_ToleranceX, CB_TS_IntensityX);
    BN_Start_L = Button(b, "BN_Start_L", "Start L", 40, 198);
    BN_Teach_L = Button(b, "BN_Teach_L", "Teach L", 130, 198);
    BN_ClearX = Button(b, "BN_ClearX", "Clear", 220, 198);
    // Borderless cover of the lower row: shown, it hides that row (single mode).
    P_TS_BASIC_RL = Panel(b, "P_TS_BASIC_RL", 2, 160, 616, 70, false);
    // The fill is what makes the cover opaque; without it the second row would remain visible
    // below.
    P_TS_BASIC_RL->setAutoFillBackground(true);
    P_TS_BASIC_RL->setProperty("overlay", true);
    // The cover must lie above the second row. It spans y 160 to 230, which takes in the edits at
    // 168 and the buttons at 198 with their height of 26, ending at 224.
    P_TS_BASIC_RL->raise();
}

void TDlg_Program::BuildGlobalPage()
{
    QWidget* p = TS_GlobalSettings;
    Label(p, "L_GS_Scanner", "Scanner", 10, 10)->setProperty("tag", 90);
    CB_GS_Scanner = Combo(p, "CB_GS_Scanner", {}, 10, 30, 200);
    L_ScanUnit = Label(p, "L_ScanUnit", "", 220, 32, 200);
    RBG_GS_RotDir =
        Group(p, "RBG_GS_RotDir", "Rotation Direction", {"Counter-Clockwise", "Clockwise"}, 10, 70, 200, 64);
    RBG_GS_RotDir->setProperty("tag", 89);
    RBG_GS_PowerOnMove = Group(p, "RBG_GS_PowerOnMove", "Power-On Move", {"Inactive", "Active"}, 220, 70, 200, 64);
    RBG_GS_PowerOnMove->setProperty("tag", 311);
    RBG_GS_ReturnTrvMon =
        Group(p, "RBG_GS_ReturnTrvMon", "Return Travel Monitoring", {"InActive", "Active"}, 10, 144, 200, 64);
    RBG_GS_ReturnTrvMon->setProperty("tag", 94);
    BN_GS_AdvancedSettings = Button(p, "BN_GS_AdvancedSettings", "Advanced Settings", 430, 320, 190);
    BN_GS_AdvancedSettings->setProperty("tag", 331);
    BN_Test = Button(p, "BN_Test", "TempTest", 430, 290, 190);
    BN_Test->setVisible(false);
    BN_Test->setEnabled(false);
}

void TDlg_Program::BuildOutputPage()
{
    QWidget* p = TS_OutputSettings;
    // One list for the four outputs, so index 0 and index 1 mean the same for each of them.
    // FormCreate replaces these texts but keeps the order.
    const QStringList polarity = {"N/C (Normally Closed)", "N/O (Normally Open)"};
    RBG_GS_Out1 = Group(p, "RBG_GS_Out1", "Output 1", polarity, 10, 10, 190, 64);
    RBG_GS_Out1->setProperty("tag", 104);
    RBG_GS_Out2 = Group(p, "RBG_GS_Out2", "Output 2", polarity, 210, 10, 190, 64);
    RBG_GS_Out2->setProperty("tag", 105);
    RBG_GS_Out3 = Group(p, "RBG_GS_Out3", "Output 3", polarity, 10, 84, 190, 64);
    RBG_GS_Out3->setProperty("tag", 106);
    RBG_GS_Out4 = Group(p, "RBG_GS_Out4", "Output 4", polarity, 210, 84, 190, 64);
    RBG_GS_Out4->setProperty("tag", 107);
    RBG_GS_SignalMode =
        Group(p, "RBG_GS_SignalMode", "Signal Mode", {"at Offset Position", "at Home Position"}, 10, 160, 190, 64);
    RBG_GS_SignalMode->setProperty("tag", 54);
    RBG_GS_OutPulseTime =
        Group(p, "RBG_GS_OutPulseTime", "Output State For OK/KO", {"xStatic", "xValid", "xTime"}, 210, 160, 190, 84);
    RBG_GS_OutPulseTime->setProperty("tag", 108);
    Label(p, "L_GS_OutputsTime", "Outputs Time", 410, 200)->setProperty("tag", 304);
    // An integer field that accepts 1 to 30000; zero lies outside its range.
    EB_GS_OutputsTime = Edit(p, "EB_GS_OutputsTime", 410, 220, 0, 1, 30000);
    RBG_TS_AlarmOut = Group(p, "RBG_TS_AlarmOut", "Alarm Output", {"xInActive", "xActive"}, 10, 250, 190, 64);
    RBG_TS_AlarmOut->setProperty("tag", 135);
}

void TDlg_Program::BuildInputPage()
{
    QWidget* p = TS_InputSettings;
    // Provisional items. FormCreate puts three texts into the group of input 1 and six into that
    // of input 3, so the number of valid indexes differs between the two.
    const QStringList six = {"1", "2", "3", "4", "5", "6"};
    RBG_InFunc1 = Group(p, "RBG_InFunc1", "Input 1", six, 10, 10, 220, 160);
    RBG_InFunc1->setProperty("tag", 295);
    RBG_InFunc3 = Group(p, "RBG_InFunc3", "Input 3", six, 240, 10, 220, 160);
    RBG_InFunc3->setProperty("tag", 296);
    BN_SetDefault = Button(p, "BN_SetDefault", "Set Default", 10, 180, 120);
    BN_SetDefault->setVisible(false);
}

void TDlg_Program::BuildFieldbusPage()
{
    QWidget* p = TS_Fieldbus;
    // Index 0 selects the PROFIBUS/PROFINET panel and index 1 the DeviceNet panel;
    // RBG_FieldbusClick and FormActivate rely on these two numbers.
    RBG_Fieldbus = Group(p, "RBG_Fieldbus", "", {"PROFIBUS/PROFINET", "DeviceNet"}, 10, 4, 420, 44);
    RBG_Fieldbus->setColumns(2);
    P_PB_Options = Panel(p, "P_PB_Options", 10, 54, 610, 300);
    QWidget* pb = P_PB_Options;
    L_ProfibusAddress = Label(pb, "L_ProfibusAddress", "Address", 10, 10);
    EB_GS_ProfibusAddr = Edit(pb, "EB_GS_ProfibusAddr", 150, 8, 0, -100, 127);
    // Shares its place with the address edit at x 150. RBG_FieldbusClick shows one and hides the
    // other, depending on the device type.
    L_PN_NameOfStation = Label(pb, "L_PN_NameOfStation", "", 150, 10, 300);
    L_PN_NameOfStation->setVisible(false);
    RBG_GS_PB_Format = Group(pb, "RBG_GS_PB_Format", "Format", {"Little Endian", "Big Endian"}, 10, 40, 180, 64);
    RBG_GS_PB_EnableNegVals = Group(pb, "RBG_GS_PB_EnableNegVals", "Values", {"Unsigned", "Signed"}, 200, 40, 180, 64);
    RBG_GS_PB_ValRange =
        Group(pb, "RBG_GS_PB_ValRange", "Value Range", {"123.45", "1234.5 Basic", "1234.5 Extended"}, 390, 40, 200, 84);
    Label(pb, "L_PB_Protocol", "Protocol", 10, 134);
    CB_PB_Protocol = Combo(pb, "CB_PB_Protocol", {"Standard 6/6", "Process Monitoring 64/64"}, 150, 132, 220);
    L_PB_UserData = Label(pb, "L_PB_UserData", "User Data", 10, 164);
    CB_PB_UserData = Combo(pb, "CB_PB_UserData", {"Inactive", "Teach Position"}, 150, 162, 220);
    Label(pb, "L_PB_BankShifting", "Bank Shifting", 10, 194);
    // The entries run from 0 to 15, so the list index equals the number shown and needs no
    // conversion.
    QStringList banks;
    for (int i = 0; i < 16; ++i) banks << QString::number(i);
    CB_PB_BankShifting = Combo(pb, "CB_PB_BankShifting", banks, 150, 192, 220);
    // Editable, so a text that is not in the list can be displayed. NoInsert keeps typed text from
    // being added as a new entry, which would shift what an index stands for.
    for (QComboBox* c : {CB_PB_Protocol, CB_PB_UserData, CB_PB_BankShifting}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
    }

    // Lies exactly over P_PB_Options, so the two must not be visible together; this one begins
    // hidden to match.
    P_Devicenet_Options = Panel(p, "P_Devicenet_Options", 10, 54, 610, 300);
    P_Devicenet_Options->setVisible(false);
    QWidget* dn = P_Devicenet_Options;
    Label(dn, "L_GS_MacId", "MAC ID", 10, 10)->setProperty("tag", 354);
    EB_GS_MacId = Edit(dn, "EB_GS_MacId", 150, 8, 0, -100, 127);
    Label(dn, "L_GS_DN_Baudrate", "Baud Rate", 10, 40)->setProperty("tag", 355);
    CB_GS_DN_Baudrate = Combo(dn, "CB_GS_DN_Baudrate", {"xAutodetect", "125 kBaud", "250 kBaud", "500 kBaud"}, 150, 38);
    RBG_GS_DN_Protocol = Group(dn, "RBG_GS_DN_Protocol", "Protocol",
                               {"xShort Protocol", "xLong Protocol", "Reserved2", "Reserved3"}, 10, 70, 200, 104);
    RBG_GS_DN_Format = Group(dn, "RBG_GS_DN_Format", "Format",
                             {"Little Endian", "Big Endian", "Reserved2", "Reserved3"}, 220, 70, 200, 104);
}

// Several lists start empty or with digits and get their entries in FormCreate or FormActivate,
// because the texts depend on language and variant. Index tests elsewhere refer to those later
// lists, not to the items given here.
void TDlg_Program::BuildDefaultPage()
{
    QWidget* p = TS_DefaultSettings;
    Label(p, "L_DS_Mode", "Mode", 10, 10)->setProperty("tag", 52);
    CB_DS_Mode = Combo(p, "CB_DS_Mode", {}, 150, 8, 180);
    L_DS_BackMode = Label(p, "L_DS_BackMode", "Return Mode", 10, 38);
    L_DS_BackMode->setProperty("tag", 53);
    CB_DS_BackMode = Combo(p, "CB_DS_BackMode", {"1", "2", "3", "4", "5", "6", "7"}, 150, 36, 180);
    L_DS_BackAngle = Label(p, "L_DS_BackAngle", "Return Angle", 10, 66);
    L_DS_BackAngle->setProperty("tag", 73);
    EB_DS_BackAngle = Edit(p, "EB_DS_BackAngle", 150, 64, 2, -100, 360);
    Label(p, "L_DS_DefaultAngle", "Teach Angle", 10, 94)->setProperty("tag", 57);
    EB_DS_DefaultAngle = Edit(p, "EB_DS_DefaultAngle", 150, 92, 2, -100, 360);
    Label(p, "L_DS_DefaultTolerance", "Tolerance", 10, 122)->setProperty("tag", 58);
    EB_DS_DefaultTolerance = Edit(p, "EB_DS_DefaultTolerance", 150, 120, 2, -100, 360);
    Label(p, "L_DS_DefaultIntensity", "Intensity", 10, 150)->setProperty("tag", 59);
    CB_DS_DefaultIntensity = Combo(p, "CB_DS_DefaultIntensity", {}, 150, 148, 180);

    // The output controls sit on a panel of their own so that FormActivate can hide the whole
    // block with one call for the 64-function variant. P_DS_Area works the same way.
    P_DS_OutputSettings = Panel(p, "P_DS_OutputSettings", 345, 4, 280, 130);
    QWidget* o = P_DS_OutputSettings;
    Label(o, "L_DS_Out1", "Output 1", 8, 8, 90)->setProperty("tag", 62);
    CB_DS_Out1_Funktion = Combo(o, "CB_DS_Out1_Funktion", {}, 100, 6, 170);
    Label(o, "L_DS_Out2", "Output 2", 8, 38, 90)->setProperty("tag", 63);
    CB_DS_Out2_Funktion = Combo(o, "CB_DS_Out2_Funktion", {}, 100, 36, 170);
    Label(o, "L_DS_Out3", "Output 3", 8, 68, 90)->setProperty("tag", 64);
    CB_DS_Out3_Funktion = Combo(o, "CB_DS_Out3_Funktion", {}, 100, 66, 170);
    Label(o, "L_DS_Out4", "Output 4", 8, 98, 90)->setProperty("tag", 65);
    CB_DS_Out4_Funktion = Combo(o, "CB_DS_Out4_Funktion", {}, 100, 96, 170);

    P_DS_Area = Panel(p, "P_DS_Area", 345, 140, 280, 190);
    QWidget* a = P_DS_Area;
    Label(a, "L_DS_AreaRel", "Areas", 8, 8, 90)->setProperty("tag", 261);
    CB_DS_AreaRel = Combo(a, "CB_DS_AreaRel", {"1", "2", "3", "4", "5"}, 100, 6, 170);
    Label(a, "L_DS_Area_1a", "Area 1a", 8, 40, 90)->setProperty("tag", 66);
    EB_DS_Area_1a = Edit(a, "EB_DS_Area_1a", 100, 38, 2, -100, 360);
    EB_DS_Area_1a->setProperty("hint", 107);
    Label(a, "L_DS_Area_1b", "Area 1b", 8, 70, 90)->setProperty("tag", 67);
    EB_DS_Area_1b = Edit(a, "EB_DS_Area_1b", 100, 68, 2, -100, 360);
    EB_DS_Area_1b->setProperty("hint", 108);
    Label(a, "L_DS_Area_2a", "Area 2a", 8, 100, 90)->setProperty("tag", 68);
    EB_DS_Area_2a = Edit(a, "EB_DS_Area_2a", 100, 98, 2, -100, 360);
    EB_DS_Area_2a->setProperty("hint", 109);
    Label(a, "L_DS_Area_2b", "Area 2b", 8, 130, 90)->setProperty("tag", 69);
    EB_DS_Area_2b = Edit(a, "EB_DS_Area_2b", 100, 128, 2, -100, 360);
    EB_DS_Area_2b->setProperty("hint", 110);
}

void TDlg_Program::BuildSetupPage()
{
    QWidget* p = TS_Setup;
    RBG_SetUp = Group(p, "RBG_SetUp", "Setup Mode", {"Teach", "Edit"}, 10, 10, 200, 64);
    RBG_SetUp->setProperty("tag", 332);
    PN_SU_Teach = Panel(p, "PN_SU_Teach", 220, 10, 400, 110);
    RBG_SU_SelectMode = Group(PN_SU_Teach, "RBG_SU_SelectMode", "",
                              {"1 Tool Setup Mode 1", "1 Tool Setup Mode 2", "3 Tool Setup"}, 6, 4, 220, 100);
    BN_SU_Activate = Button(PN_SU_Teach, "BN_SU_Activate", "Configurate", 240, 40, 140);
    Label(p, "L_VertDistance", "Vertical Distance", 10, 140, 160)->setProperty("tag", 198);
    EB_VertDistance = Edit(p, "EB_VertDistance", 180, 138, 2, -100, 360);
    Label(p, "L_RefAngle90", "Reference Angle", 10, 170, 160)->setProperty("tag", 199);
    EB_RefAngle90 = Edit(p, "EB_RefAngle90", 180, 168, 2, -100, 360);
    Label(p, "L_RefToolLength", "Reference Tool Length", 10, 200, 160)->setProperty("tag", 200);
    EB_RefToolLength = Edit(p, "EB_RefToolLength", 180, 198, 2, -100, 360);
    // The three geometry fields start disabled. Their values still count: FormActivate enables the
    // test scan only if the vertical distance and the reference angle are not zero.
    for (TExtendEdit* e : {EB_VertDistance, EB_RefAngle90, EB_RefToolLength}) e->setEnabled(false);
    BN_TestScan = Button(p, "BN_TestScan", "Test Scan", 10, 240, 160);
    BN_TestScan->setProperty("tag", 197);
    L_ScanObjAngle = Label(p, "L_ScanObjAngle", "Object Angle", 180, 244, 160);
    L_ScanObjAngle->setProperty("tag", 75);
    L_ScanToolLength = Label(p, "L_ScanToolLength", "-----", 350, 244, 160);
}

void TDlg_Program::BuildExtensionPages()
{
    QWidget* p = TS_FullExtensions;
    Label(p, "L_ParNumber", "Parameter", 10, 10);
    EB_ParNumber = Edit(p, "EB_ParNumber", 150, 8, 0, -100, 255);
    Label(p, "L_ParValue", "Value", 10, 40);
    EB_ParValue = Edit(p, "EB_ParValue", 150, 38, 0, -65535, 65535);
    BN_Write = Button(p, "BN_Write", "Write", 10, 76);
    BN_Read = Button(p, "BN_Read", "Read", 100, 76);

    QWidget* c = TS_CustomSettings;
    const char* names[4] = {"EB_CS_DIP_Tolerance_1", "EB_CS_DIP_Tolerance_2", "EB_CS_DIP_Tolerance_3",
                            "EB_CS_DIP_Tolerance_4"};
    const char* labels[4] = {"Tolerance 00", "Tolerance 01", "Tolerance 10", "Tolerance 11"};
    // Holds the addresses of the member pointers, so the loop below can store each new edit in its
    // own field. The order must match `names` and `labels`.
    TExtendEdit** edits[4] = {&EB_CS_DIP_Tolerance_1, &EB_CS_DIP_Tolerance_2, &EB_CS_DIP_Tolerance_3,
                              &EB_CS_DIP_Tolerance_4};
    // Each pass makes one row, 30 pixels apart. For i = 2 the label is "L_DIP_Tolerance_3" at y 70
    // and its edit stands at y 68. The digit is built with '1' + i, which works for up to nine
    // rows.
    for (int i = 0; i < 4; ++i) {
        Label(c, (std::string("L_DIP_Tolerance_") + char('1' + i)).c_str(), labels[i], 10, 10 + 30 * i);
        *edits[i] = Edit(c, names[i], 150, 8 + 30 * i, 2, -100, 360);
    }
    RBG_CS_RelaySwitch =
        Group(c, "RBG_CS_RelaySwitch", "Relay Switch", {"Relay", "One Additional Tool Cycle"}, 10, 140, 260, 64);
    RBG_CS_RelaySwitch->setProperty("tag", 463);
}

void TDlg_Program::BuildBottomRow()
{
    // The tab area ends at 2 + 392 = 394. Buttons 26 high from 398 end at 424, which leaves nine
    // pixels before the status bar at 433.
    const int y = 398;
    BN_Print = Button(this, "BN_Print", "P&rint", 6, y, 100);
    BN_Print->setProperty("tag", 35);
    BN_Save = Button(this, "BN_Save", "&Save", 112, y, 100);
    BN_Save->setProperty("tag", 36);
    BN_SaveAs = Button(this, "BN_SaveAs", "Sav&e As", 218, y, 100);
    BN_SaveAs->setProperty("tag", 37);
    BN_ManualMode = Button(this, "BN_ManualMode", "x&ManualMode", 324, y, 100);
    BN_ManualMode->setProperty("tag", 80);
    BN_ManualMode->setVisible(false);
    // Placed from the right edge: 638 - 106 = 532, and with a width of 100 it ends at 632, the
    // same six-pixel margin that the Print button has on the left.
    BN_Close = Button(this, "BN_Close", "&Close", kClientWidth - 106, y, 100);
    BN_Close->setProperty("tag", 38);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Its top is 453 - 20 = 433, so it closes flush with the lower edge of the form.
    StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
}

// Runs once, after the last control is built. Besides connecting the handlers it collects the
// buttons that KeepUnbuiltCommandsDisabled has to keep grey.
void TDlg_Program::BindEvents()
{
    // Only what the user does runs a handler: lists report `activated`, groups `itemClicked`,
    // check boxes and buttons `clicked`; code that fills the form triggers none of them.
    connect(BN_New, &QPushButton::clicked, this, [this] { BN_NewClick(); });
    connect(BN_GS_AdvancedSettings, &QPushButton::clicked, this, [this] { BN_GS_AdvancedSettingsClick(); });
    connect(RBG_Fieldbus, &TRadioGroup::itemClicked, this, [this](int) { RBG_FieldbusClick(); });
    connect(CHB_TS_RL_Mode, &QCheckBox::clicked, this, [this](bool) { CHB_TS_RL_ModeClick(); });
    connect(RBG_SetUp, &TRadioGroup::itemClicked, this, [this](int) { RBG_SetUpClick(); });
    connect(BN_TestScan, &QPushButton::clicked, this, [this] { BN_TestScanClick(); });
    connect(BN_SU_Activate, &QPushButton::clicked, this, [this] { BN_SU_ActivateClick(); });
    connect(CB_PB_Protocol, &QComboBox::activated, this, [this](int) { CB_PB_ProtocolChange(); });
    AttachStatusBar(StatusBar1);
    // Called back by the bar itself, not by a Qt signal. The lambda uses `this`, which holds
    // because the bar is a child of the dialog.
    StatusBar1->OnResize = [this](TStatusBar*) { StatusBar1Resize(); };
    // The Close button's modal result ends the modal showing.
    connect(BN_Close, &QPushButton::clicked, this, [this] { done(1); });

    connect(BN_Start, &QPushButton::clicked, this, [this] { BN_StartClick(); });
    connect(BN_Teach, &QPushButton::clicked, this, [this] { BN_TeachClick(); });
    connect(BN_Stop, &QPushButton::clicked, this, [this] { BN_StopClick(); });
    connect(BN_Start_R, &QPushButton::clicked, this, [this] { BN_Start_RClick(); });
    connect(BN_Teach_R, &QPushButton::clicked, this, [this] { BN_Teach_RClick(); });
    connect(BN_Start_L, &QPushButton::clicked, this, [this] { BN_Start_LClick(); });
    connect(BN_Teach_L, &QPushButton::clicked, this, [this] { BN_Teach_LClick(); });
    connect(BN_Clear, &QPushButton::clicked, this, [this] { BN_ClearClick(); });
    connect(BN_ClearX, &QPushButton::clicked, this, [this] { BN_ClearXClick(); });
    connect(BN_ClearCounters, &QPushButton::clicked, this, [this] { BN_ClearCountersClick(); });
    connect(BN_Save, &QPushButton::clicked, this, [this] { BN_SaveClick(); });
    connect(BN_SaveAs, &QPushButton::clicked, this, [this] { BN_SaveAsClick(); });
    connect(BN_ManualMode, &QPushButton::clicked, this, [this] { BN_ManualModeClick(); });
    // Code that brings a page to the front blocks the page control's signals (ShowPage).
    connect(PGC_Settings, &QTabWidget::currentChanged, this, [this](int) { PGC_SettingsChange(); });
    connect(CB_GS_Scanner, &QComboBox::activated, this, [this](int) { CB_GS_ScannerChange(); });
    connect(CB_DS_Mode, &QComboBox::activated, this, [this](int) { CB_DS_ModeChange(); });
    connect(CB_DS_BackMode, &QComboBox::activated, this, [this](int) { CB_DS_BackModeChange(); });
    connect(BN_Print, &QPushButton::clicked, this, [this] { BN_PrintClick(); });
    connect(BN_New_RL, &QPushButton::clicked, this, [this] { BN_New_RLClick(); });
    connect(BN_Change, &QPushButton::clicked, this, [this] { BN_ChangeClick(); });
    connect(STG_FuncTab, &QTableWidget::cellDoubleClicked, this, [this](int, int) { BN_ChangeClick(); });
    connect(BN_Delete, &QPushButton::clicked, this, [this] { BN_DeleteClick(); });
    // A row chosen by the user, with the mouse or the keyboard (code that selects a row blocks
    // the grid's signals).
    connect(STG_FuncTab, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Moving to another column of the same row reports a change of cell too; comparing the
        // rows filters that out.
        if (row != previous) FuncTabSelected();
    });
    // A click on the row that is already current changes no cell, so this signal covers it. A
    // click on a different row raises both signals, so FuncTabSelected must tolerate running twice
    // in a row.
    connect(STG_FuncTab, &QTableWidget::cellClicked, this, [this](int, int) { FuncTabSelected(); });

    // Every other button belongs to a command that this program does not carry; New needs the
    // function editor, which is created after this dialog (KeepUnbuiltCommandsDisabled decides at
    // each showing).
    // clang-format off
    const QList<QPushButton*> bound = {BN_GS_AdvancedSettings, BN_TestScan, BN_SU_Activate, BN_Close, BN_Stop,
                                       BN_Print, BN_New_RL, BN_Change, BN_Delete, BN_Start, BN_Teach,
                                       BN_Start_R, BN_Teach_R, BN_Start_L, BN_Teach_L, BN_Clear, BN_ClearX,
                                       BN_ClearCounters, BN_Save, BN_SaveAs, BN_ManualMode};
    // clang-format on
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // The search is recursive and can also return buttons that Qt widgets create inside
        // themselves, hence the name test. BN_New is left out of `bound` although its click is
        // connected, so it lands in the list and its state depends on the function editor hook.
        if (!b->objectName().startsWith(QStringLiteral("BN_")) || bound.contains(b)) continue;
        UnbuiltCommandButtons.append(b);
    }
    // The buttons that move the scanner take only a plain press.
    for (QPushButton* b : {BN_Start, BN_Teach, BN_Start_R, BN_Teach_R, BN_Start_L, BN_Teach_L, BN_TestScan})
        GuardMotionButton(b);
    // Sets a first state already at construction; hooks that are filled in later take effect with
    // the next call.
    KeepUnbuiltCommandsDisabled();
}

// Runs once at the end of the constructor. Texts and lists are loaded before the form is fitted,
// since the fitting measures what the controls contain.
void TDlg_Program::FormCreate()
{
    // Column widths, and the status bar scaled to the form's width.
    SetupFunctionGrid(STG_FuncTab);
    // The width is still that of construction here, so the value passed is 638 + 2 = 640.
    ScaleStatusBar(StatusBar1, uint16_t(width() + 2));
    // Grid header and the form's texts in the chosen language.
    SetFunctionGridHeader(STG_FuncTab);
    LocalizeForm(this);

    // Item lists.
    CB_DS_BackMode->clear();
    AddText(CB_DS_BackMode, GetDiskText(123, false));
    AddText(CB_DS_BackMode, GetDiskText(124, false));
    AddText(CB_DS_BackMode, GetDiskText(126, false));
    AddText(CB_DS_BackMode, GetDiskText(127, false));
    // The fifth entry has index 4, the one for which CB_DS_BackModeChange unlocks the return
    // angle. The seven provisional digits are gone, so the valid indexes are now 0 to 4.
    AddText(CB_DS_BackMode, GetDiskText(128, false));
    CB_DS_AreaRel->clear();
    CB_DS_AreaRel->addItem(ToQString(GetDiskText(231, false)));
    CB_DS_AreaRel->addItem(ToQString(GetDiskText(232, false)));
    for (QComboBox* c : {CB_DS_Out1_Funktion, CB_DS_Out2_Funktion, CB_DS_Out3_Funktion, CB_DS_Out4_Funktion})
        FillOutputFunctionItems(c);
    // Elements of a brace list are evaluated from left to right, so each ToQString has made its
    // copy before the next GetDiskText call. Collecting the raw pointers first and converting them
    // afterwards would lose that guarantee.
    RBG_InFunc1->setItems(
        {ToQString(GetDiskText(21, true)), ToQString(GetDiskText(297, true)), ToQString(GetDiskText(298, true))});
    RBG_InFunc3->setItems({ToQString(GetDiskText(202, true)), ToQString(GetDiskText(297, true)),
                           ToQString(GetDiskText(298, true)), ToQString(GetDiskText(260, true)),
                           ToQString(GetDiskText(22, true)), ToQString(GetDiskText(23, true))});
    // The three provisional modes shrink to two, so index 2 no longer exists after this.
    CB_TS_Mode->clear();
    CB_TS_Mode->addItem(ToQString(GetDiskText(122, false)));
    CB_TS_Mode->addItem(ToQString(GetDiskText(120, false)));
    // The first number is the count of text numbers that follow. It has to agree with them, as in
    // the pulse time group with 3 and the DeviceNet protocol with 4.
    SetItemTexts(RBG_TS_AlarmOut, 2, 100, 101);
    SetItemTexts(RBG_GS_SignalMode, 2, 98, 99);
    SetItemTexts(RBG_GS_ReturnTrvMon, 2, 100, 101);
    SetItemTexts(RBG_GS_RotDir, 2, 102, 103);
    // The advanced dialog's list is filled from here if that dialog already exists; otherwise this
    // step is skipped.
    if (Dlg_AdvancedOptions) SetItemTexts(Dlg_AdvancedOptions->RBG_GS_TeachCntClear, 2, 100, 101);
    SetItemTexts(RBG_GS_PowerOnMove, 2, 100, 101);
    SetItemTexts(RBG_GS_Out1, 2, 109, 110);
    SetItemTexts(RBG_GS_Out2, 2, 109, 110);
    SetItemTexts(RBG_GS_Out3, 2, 109, 110);
    SetItemTexts(RBG_GS_Out4, 2, 109, 110);
    SetItemTexts(RBG_GS_OutPulseTime, 3, 111, 112, 293);

    // The panel widths as they stand now.
    SaveStatusPanelWidths(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth);

    // Setup mode, the alarm output in the fourth output's place, the fieldbus texts.
    SetItemTexts(RBG_SetUp, 2, 21, 34);
    // Both groups now occupy the spot at 210, 84. FormActivate shows the alarm group for the basic
    // family and the fourth output only when neither the basic nor the 64-function variant is
    // active.
    RBG_TS_AlarmOut->move(RBG_GS_Out4->x(), RBG_GS_Out4->y());
    RBG_Fieldbus->setItemIndex(1);
    // A list item shows no accelerator mark (nor the bracketed key after a Japanese text).
    CB_GS_DN_Baudrate->setItemText(0, WindowCaption(ToQString(GetDiskText(356, false))));
    SetItemTexts(RBG_GS_DN_Protocol, 4, 400, 401, 402, 403);
    // Hidden from the start; ApplyServiceLevel brings the page back for level 2.
    PGC_Settings->setTabVisible(PAGE_CUSTOM_SETTINGS, false);
    // Must stay behind the text changes, or the form would be measured with the provisional texts.
    FitFormToTexts(this);
}

// Starts from the panel widths and bar width stored in FormCreate, so those must have been saved
// while the panels had their intended proportions.
void TDlg_Program::StatusBar1Resize() { ResizeStatusPanels(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth); }

// QDialog would treat a plain Escape as a rejection and close the window. The event is accepted
// and dropped here, so Escape does not end the dialog; other keys, and Escape together with a
// modifier, take the normal path.
void TDlg_Program::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Apart from Print, which it switches both ways, this method can only disable. It therefore has to
// run after code that enables buttons, and cannot bring back a button that it greyed earlier.
void TDlg_Program::KeepUnbuiltCommandsDisabled()
{
    // New is the one exception in the list: with a function editor hook present its state is left
    // as the caller set it, so it is not enabled by force either.
    for (QPushButton* b : UnbuiltCommandButtons)
        if (b != BN_New || !ProgramDialogServices.ShowFunctionEditor) b->setEnabled(false);
    // Commands that hand over to a form of another part of the program: enabled while it is there.
    BN_Print->setEnabled(bool(ProgramDialogServices.PrintConfiguration));
    if (!MainCommands.ManualMode) BN_ManualMode->setEnabled(false);
    if (!ProgramDialogServices.ShowClusterEditor) {
        BN_New_RL->setEnabled(false);
        // A negative number means that no function is selected. The test must come before the
        // array access, which would otherwise read outside Functions.
        const int32_t n = SelectedFunctionNumber(this);
        // A cluster member is edited as part of its cluster, so without the cluster editor Change
        // is greyed for that row while plain functions remain editable.
        if (n >= 0 && (CurrentImage.Functions[n].Flags & FLAG_CLUSTER_MEMBER)) BN_Change->setEnabled(false);
    }
}

// Common path for mouse and keyboard selection. It updates the row's buttons first and then
// narrows them down.
void TDlg_Program::FuncTabSelected()
{
    STG_FuncTabClick();
    // Change follows the row: a cluster row needs the cluster editor.
    BN_Change->setEnabled(!FunctionRows.empty());
    // Has to be last: the line above enables Change for any non-empty list. After moving from a
    // cluster row to a plain one, that line is what lifts the earlier lock, and this call restores
    // it only where needed.
    KeepUnbuiltCommandsDisabled();
}

// Brings the dialog up to date when it comes to the front. The busy sections are skipped while a
// long operation runs, so that an activation in the middle of it does not reload the lists, the
// snapshot or the form; visibility, titles and the fieldbus choice are still refreshed.
void TDlg_Program::FormActivate()
{
    const bool busy = LongOperationActive != 0;
    // The three variants exclude one another: the basic flag wins, family64 counts only without
    // it, and with neither flag the full dialog applies.
    const bool basic = FamilyFlag10 != 0;
    const bool family64 = !basic && FamilyFlag40 != 0;
    const bool device = CurrentDataPath.SourceKind == SOURCE_DEVICE;
    // The pages brought to the front here are no page change of the user.
    const QSignalBlocker quietPages(PGC_Settings);

    // This dialog's status bar takes the status.
    ActiveStatusBar = StatusBar1;
    StatusBar1->Invalidate();
    SetProgramEditRanges(this);

    // The mode list of the variant.
    if (!busy) {
        // Clearing loses the selection; CopyImageToForm comes later under the same busy condition
        // and fills the form again. Index meanings differ by variant: text 260 is entry 2 in the
        // short list but entry 6 in the long one.
        CB_DS_Mode->clear();
        if (family64) {
            AddText(CB_DS_Mode, GetDiskText(122, false));
            AddText(CB_DS_Mode, GetDiskText(120, false));
            AddText(CB_DS_Mode, GetDiskText(260, false));
        } else {
            AddText(CB_DS_Mode, GetDiskText(122, false));
            AddText(CB_DS_Mode, GetDiskText(120, false));
            AddText(CB_DS_Mode, GetDiskText(243, false));
            AddText(CB_DS_Mode, GetDiskText(174, false));
            AddText(CB_DS_Mode, GetDiskText(228, false));
            AddText(CB_DS_Mode, GetDiskText(230, false));
            AddText(CB_DS_Mode, GetDiskText(260, false));
        }
    }

    ShowCaption();

    // The intensity list of the variant, keeping the selection.
    const int intensity = CB_DS_DefaultIntensity->currentIndex();
    // clear() resets the current index to -1, which is why it was saved just before.
    CB_DS_DefaultIntensity->clear();
    if (basic) {
        AddText(CB_DS_DefaultIntensity, GetDiskText(235, false));
        AddText(CB_DS_DefaultIntensity, GetDiskText(236, false));
        AddText(CB_DS_DefaultIntensity, GetDiskText(237, false));
        AddText(CB_DS_DefaultIntensity, GetDiskText(238, false));
    } else {
        // Gives eight entries: a text, the digits 2 to 7, and a text. The index is therefore one
        // less than the digit shown, so index 1 displays "2".
        CB_DS_DefaultIntensity->addItem(ToQString(GetDiskText(239, false)));
        for (int i = 2; i <= 7; ++i) CB_DS_DefaultIntensity->addItem(QString::number(i));
        CB_DS_DefaultIntensity->addItem(ToQString(GetDiskText(240, false)));
    }
    // The saved index is used if the new list still reaches that far. An index of 6 from the
    // eight-entry list becomes -1 in the basic list of four; a saved -1 stays -1.
    CB_DS_DefaultIntensity->setCurrentIndex(intensity < CB_DS_DefaultIntensity->count() ? intensity : -1);

    // The image as it is now is what a later close compares against.
    if (!busy) {
        // A full copy, taken before anything is edited in this showing. Retaking it during a long
        // operation would make half-finished changes count as the saved state.
        SavedImage = CurrentImage;
        PN_TS_Basic->setVisible(basic);
        BN_ClearCounters->setVisible(!basic);
        // The basic panel stands in for the grid and the list buttons that it covers.
        for (QWidget* w :
             {static_cast<QWidget*>(STG_FuncTab), static_cast<QWidget*>(BN_New), static_cast<QWidget*>(BN_New_RL),
              static_cast<QWidget*>(BN_Delete), static_cast<QWidget*>(BN_Change)})
            w->setVisible(!basic);
        if (!basic) FillFunctionGrid(STG_FuncTab);
    }

    // Setup mode by the data source.
    RBG_SetUp->setEnabled(device);
    // With a device the mode starts at 0, teach. Without one it is 1, edit, and the disabled group
    // keeps the user from switching to teach.
    RBG_SetUp->setItemIndex(device ? 0 : 1);
    // Setting the index by code does not raise itemClicked, so the dependent controls have to be
    // updated explicitly.
    ShowSetupMode(this);

    // The image into the form, and the pages this family and source have.
    const ConfigHeader& h = CurrentImage.Header;
    if (!busy) {
        EnableListButtons(this);
        CopyImageToForm(this);
        RBG_TS_AlarmOut->setVisible(basic);
        // Asked after CopyImageToForm, so the answer refers to the scanner now shown in the list
        // and not to that of an earlier image.
        const bool linear = ScannerIsLinear(CB_GS_Scanner->currentIndex());
        PGC_Settings->setTabVisible(PAGE_INPUT_SETTINGS, !basic && !family64);
        // The device type matters only if the data come from a device: type 0x21 hides the page
        // then, while a configuration from another source keeps it.
        PGC_Settings->setTabVisible(PAGE_FIELDBUS, !basic && !family64 && !(device && DeviceTypeByte == 0x21));
        PGC_Settings->setTabVisible(PAGE_DEFAULT_SETTINGS, !basic);
        // CB_GS_ScannerChange repeats this rule when the user picks another scanner; a change to
        // one needs the same change in the other.
        PGC_Settings->setTabVisible(PAGE_SETUP, !basic && !linear && h.SetupFlag != 0);
        L_IO_Module->setText(QStringLiteral("---------"));
        L_ToolAnz->setText(QStringLiteral("---------"));
        L_TS_RL_Block->setText(QStringLiteral("--------"));
        // The first row is selected, or -1 for none if the list is empty, since row 0 would not
        // exist then.
        SelectGridRow(STG_FuncTab, FunctionRows.empty() ? -1 : 0);
    }

    // The page shown first (the setup page when the device lacks its geometry), and what a
    // linear head locks.
    if (!busy) {
        // The grid's left column: scrolled fully to the left.
        STG_FuncTab->horizontalScrollBar()->setValue(0);
        const bool linear = ScannerIsLinear(CB_GS_Scanner->currentIndex());
        ErrorInfo err{};
        // The tests run from left to right, so the geometry is requested only from a device whose
        // setup flag is set. A result of 0 leads to the warning and the setup page, unless the
        // head is linear, for which that page is hidden.
        if (device && h.SetupFlag != 0 && ReadSetupGeometry(&err, 0) == 0 && !linear) {
            GetPrompts().MessageBox(MsgKind::Warning, u"", DiskText(207, false), MsgButtons::Ok);
            PGC_Settings->setCurrentIndex(PAGE_SETUP);
        } else {
            PGC_Settings->setCurrentIndex(PAGE_TOOL_SETTINGS);
        }
        // A return from the function list after this activation comes back to the start page.
        LastSettingsPage = PGC_Settings->currentIndex();
        // Undoes a lock from an earlier activation before the linear case below decides again.
        CB_GS_Scanner->setEnabled(true);
        if (linear) {
            RBG_GS_RotDir->setEnabled(false);
            if (MainFlags.LinearPreset) CB_GS_Scanner->setEnabled(false);
        } else {
            RBG_GS_RotDir->setEnabled(true);
        }
    }

    // Commands that depend on the geometry and the data source.
    BN_TestScan->setEnabled(EB_VertDistance->GetValue() != 0.0 && EB_RefAngle90->GetValue() != 0.0);
    // Needs a device, and stays off if this dialog was itself opened from manual mode, so that the
    // two windows do not open each other in turn.
    BN_ManualMode->setEnabled(device && OpenedFromManualMode == 0);
    BN_SaveAs->setEnabled(true);

    // Output titles and pages by family.
    RBG_GS_Out4->setVisible(!basic && !family64);
    PGC_Settings->setTabVisible(PAGE_FULL_EXTENSIONS, false);
    if (basic) {
        RBG_GS_Out1->setTitle(ToQString(GetDiskText(280, false)));
        RBG_GS_Out2->setTitle(ToQString(GetDiskText(281, false)));
        RBG_GS_Out3->setTitle(ToQString(GetDiskText(282, false)));
    } else {
        RBG_GS_Out1->setTitle(ToQString(GetDiskText(104, false)));
        RBG_GS_Out2->setTitle(ToQString(GetDiskText(105, false)));
        RBG_GS_Out3->setTitle(ToQString(GetDiskText(106, false)));
    }

    // The 64-function variant keeps two scanner entries and a shorter Default page.
    if (family64) {
        while (CB_GS_Scanner->count() > 2) CB_GS_Scanner->removeItem(CB_GS_Scanner->count() - 1);
        // Entries are removed from the end, so the remaining indexes keep their meaning. The
        // header's scanner is then selected again if it is still in the list; a value of 5 with
        // two entries left gives -1, no selection.
        CB_GS_Scanner->setCurrentIndex(h.Scanner >= 0 && h.Scanner < CB_GS_Scanner->count() ? h.Scanner : -1);
        if (!busy) NoteShownSetting(this, "Scanner");
    }
    // The casts give the brace list a single element type, because a mix of label, combo and panel
    // pointers could not be deduced. The call works in both directions, so the controls return
    // when another variant is loaded.
    for (QWidget* w : {static_cast<QWidget*>(L_DS_BackMode), static_cast<QWidget*>(CB_DS_BackMode),
                       static_cast<QWidget*>(L_DS_BackAngle), static_cast<QWidget*>(EB_DS_BackAngle),
                       static_cast<QWidget*>(P_DS_OutputSettings), static_cast<QWidget*>(P_DS_Area)})
        w->setVisible(!family64);

    // The fieldbus choice.
    RBG_Fieldbus->setItemIndex(0);
    // Both items are freed first, because an earlier activation with a device may have locked one
    // of them. Without a device both stay selectable.
    RBG_Fieldbus->setItemEnabled(0, true);
    RBG_Fieldbus->setItemEnabled(1, true);
    if (device) {
        // Type 0x23 selects item 1 and locks item 0; any other type selects item 0 and locks item
        // 1. A connected device thus fixes the choice.
        const bool deviceNet = DeviceTypeByte == 0x23;
        RBG_Fieldbus->setItemIndex(deviceNet ? 1 : 0);
        RBG_Fieldbus->setItemEnabled(deviceNet ? 0 : 1, false);
    }

    // The fieldbus page and the basic panel follow their choices.
    RBG_FieldbusClick();
    // The tick may have been set by code, which raises no click, so the handler is called to bring
    // the cover and the R/L buttons into line.
    CHB_TS_RL_ModeClick();
    // The texts and tabs of the variant are in place: the form grows to show them whole.
    FitFormToTexts(this);
}

// Shows the custom page for level 2 exactly and hides it for other levels, higher ones included.
// Hiding the page in front makes Qt move to another tab; the blocker keeps that from running the
// page change handler.
void TDlg_Program::ApplyServiceLevel(int32_t level)
{
    const QSignalBlocker quietPages(PGC_Settings);
    PGC_Settings->setTabVisible(PAGE_CUSTOM_SETTINGS, level == 2);
    FitFormToTexts(this);  // the tab row changed
}

void TDlg_Program::BN_GS_AdvancedSettingsClick()
{
    // The advanced dialog is created elsewhere, so the button does nothing while it does not
    // exist.
    if (!Dlg_AdvancedOptions) return;
    // Opens with its top left corner on that of this dialog, wherever the user has moved it.
    Dlg_AdvancedOptions->move(pos());
    Dlg_AdvancedOptions->ShowModal();
}

// Shows the options of the chosen bus and hides those of the other. With no item selected both
// tests fail and the panels stay as they are. The station name is measured with a length limit,
// since it may fill its buffer without a terminating zero.
void TDlg_Program::RBG_FieldbusClick()
{
    if (RBG_Fieldbus->itemIndex() == 0) {
        P_PB_Options->setVisible(true);
        P_Devicenet_Options->setVisible(false);
        // Only the low four bits are compared, so 0x24 gives 4 and shows the station name, while
        // 0x21 gives 1 and shows the numeric address. The else branch must restore each control
        // changed here, because the type can differ at the next activation.
        if ((DeviceTypeByte & 0x0F) == 4) {
            L_ProfibusAddress->setText(QStringLiteral("Name Of Station:"));
            EB_GS_ProfibusAddr->setVisible(false);
            // The name comes from the device in Windows-1252.
            const QString name = ToQString(AnsiToWide(
                std::string_view(ProfinetStationName, strnlen(ProfinetStationName, PROFINET_STATION_NAME_SIZE))));
            L_PN_NameOfStation->setText(name);
            // The label has a fixed width, so a long name may be cut off; the tooltip carries it
            // in full.
            L_PN_NameOfStation->setToolTip(name);
            L_PN_NameOfStation->setVisible(true);
        } else {
            L_ProfibusAddress->setText(QStringLiteral("Address"));
            EB_GS_ProfibusAddr->setVisible(true);
            L_PN_NameOfStation->setVisible(false);
        }
    } else if (RBG_Fieldbus->itemIndex() == 1) {
        P_Devicenet_Options->setVisible(true);
        P_PB_Options->setVisible(false);
    }
}

// Ticked, both rows are open and have their own Start and Teach buttons. Unticked, the cover lies
// over the second row and the R/L controls disappear, leaving the general Start and Teach buttons
// at the top of the page.
void TDlg_Program::CHB_TS_RL_ModeClick()
{
    const bool ticked = CHB_TS_RL_Mode->isChecked();
    // The cover is the inverse of the tick: it is visible exactly when the second row should not
    // be.
    P_TS_BASIC_RL->setVisible(!ticked);
    for (QWidget* w :
         {static_cast<QWidget*>(RBG_BasicInput), static_cast<QWidget*>(BN_Start_R), static_cast<QWidget*>(BN_Start_L),
          static_cast<QWidget*>(BN_Teach_R), static_cast<QWidget*>(BN_Teach_L), static_cast<QWidget*>(L_R_FuncBasic),
          static_cast<QWidget*>(L_L_FuncBasic)})
        w->setVisible(ticked);
}

void TDlg_Program::RBG_SetUpClick() { ShowSetupMode(this); }

// Only queues the request and returns at once. The measured angle comes back later through
// StatusHub's SetupTestScan signal, which calls ShowTestScanResult.
void TDlg_Program::BN_TestScanClick() { QueueSetupTeach(0x2004); }

// User data belong to the protocols behind the first entry. Index 0 hides the field, and so does
// -1, which an editable list can report when nothing is selected.
void TDlg_Program::CB_PB_ProtocolChange()
{
    const bool userData = CB_PB_Protocol->currentIndex() > 0;
    L_PB_UserData->setVisible(userData);
    CB_PB_UserData->setVisible(userData);
}

// Runs when the user picks a scanner and updates what depends on it: name label, unit text,
// rotation direction and the setup page.
void TDlg_Program::CB_GS_ScannerChange()
{
    const int i = CB_GS_Scanner->currentIndex();
    // The user scanner sets behind the standard types count as not linear.
    const bool linear = i >= 0 && i < int(ScannerTypeCount) && ScannerIsLinear(i);
    // Taken from the image and not from the list, so choosing another scanner does not change it.
    const bool setup = CurrentImage.Header.SetupFlag != 0;
    // Entry 0 is automatic detection, so the label shows the detected name instead of the list
    // text. Later entries show their own text, and no selection gives text 144.
    if (i >= 1)
        L_TS_Scanner->setText(CB_GS_Scanner->currentText());
    else if (i == 0)
        L_TS_Scanner->setText(ToQString(AnsiToWide(AutoDetectText)));
    else
        L_TS_Scanner->setText(ToQString(GetDiskText(144, false)));
    // Text 205 applies if the setup flag is set or the head is linear, and text 204 only if
    // neither holds.
    L_ScanUnit->setText(ToQString(GetDiskText(setup || linear ? 205 : 204, false)));
    // A linear head turns one way only.
    if (linear) {
        // The direction is locked and also forced to entry 1, so a choice made for the previous
        // scanner does not linger behind a disabled group.
        RBG_GS_RotDir->setEnabled(false);
        RBG_GS_RotDir->setItemIndex(1);
    } else {
        RBG_GS_RotDir->setEnabled(true);
    }
    const QSignalBlocker quietPages(PGC_Settings);
    // Signals are blocked here because hiding the setup page while it is in front makes Qt select
    // another tab.
    PGC_Settings->setTabVisible(PAGE_SETUP, !FamilyFlag10 && !linear && setup);
    FitFormToTexts(this);
}

// Modes 0, 1 and 4 unlock the return mode. In the short list of the 64-function variant the
// indexes end at 2, so 4 cannot occur there; -1, no selection, locks it.
void TDlg_Program::CB_DS_ModeChange()
{
    // Only the modes that return somewhere have a return mode.
    const int mode = CB_DS_Mode->currentIndex();
    CB_DS_BackMode->setEnabled(mode == 0 || mode == 1 || mode == 4);
    L_DS_BackMode->setEnabled(CB_DS_BackMode->isEnabled());
    // The return angle depends on the return mode, so its state is refreshed in the same step.
    CB_DS_BackModeChange();
}

// The angle can be entered only for the fifth return mode, index 4. The test goes by position, so
// reordering the texts in FormCreate would attach it to a different mode.
void TDlg_Program::CB_DS_BackModeChange() { EB_DS_BackAngle->setEnabled(CB_DS_BackMode->currentIndex() == 4); }
