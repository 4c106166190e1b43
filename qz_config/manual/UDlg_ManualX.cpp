/*
 * Builds the manual-mode window in code and turns its clicks, keys and page changes into calls of
 * the Queue functions and request flags for the main loop. The constructor lays out pages and
 * status panel, connects the handlers and then initializes texts and grids; showing or
 * reactivating the window reloads lists, defaults and page visibility through FormActivate. Mouse,
 * keyboard and close handling share StepState and StepHeld: a step starts from StepState 0, and
 * its end clears StepState, restores the buttons and queues a stop. Closing also ends a running
 * trace.
 */
#include "manual/UDlg_ManualX.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "RoundLed.h"
#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ModeCodes.h"
#include "config/ui/FunctionGrid.h"
#include "editors/ProgramState.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/StatusHub.h"
#include "manual/ErrorBufferGrid.h"
#include "manual/FieldbusGrids.h"
#include "manual/FieldbusViews.h"
#include "manual/FunctionView.h"
#include "manual/ManualCommands.h"
#include "transfer/Transfer.h"
#include "manual/ManualState.h"
#include "manual/ManualStatusDisplay.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/KeyRepeatFilter.h"
#include "texts/ui/MotionButtons.h"
#include "texts/ui/NumberEdit.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TImage.h"
#include "texts/ui/TPanel.h"
#include "texts/ui/TabKeys.h"

TDlg_ManualX* Dlg_ManualX = nullptr;

namespace {

constexpr int kClientWidth = 640;
constexpr int kPagesHeight = 340;
constexpr int kStatusPanelHeight = 104;

// The parameter version stored when a device's version cannot be read: only a newer device
// knows the seventh mode.
constexpr uint32_t kUnreadParamVersion = 0x2A2F3424;

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y, int w = 90, int h = 26)
{
    auto* b = Named(new QPushButton(QString::fromUtf8(text), parent), name);
    // Enter in a field must never press a button of this window.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(x, y, w, h);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int w = 130)
{
    auto* l = Named(new QLabel(QString::fromUtf8(text), parent), name);
    l->setGeometry(x, y, w, 20);
    return l;
}

TPanel* Panel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h)
{
    auto* p = Named(new TPanel(parent), name);
    p->setText(QString::fromUtf8(text));
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setGeometry(x, y, w, h);
    return p;
}

TExtendEdit* Edit(QWidget* parent, const char* name, int x, int y, int decimals, double min, double max, int w = 90)
{
    return NumberEdit(parent, name, x, y, decimals, min, max, w);
}

QComboBox* Combo(QWidget* parent, const char* name, int x, int y, int w = 190)
{
    auto* c = Named(new QComboBox(parent), name);
    c->setGeometry(x, y, w, 24);
    return c;
}

QTableWidget* Grid(QWidget* parent, const char* name, int columns, int rows, int x, int y, int w, int h)
{
    // Columns come before rows in this helper, the reverse of the QTableWidget constructor it
    // calls: the error grid's 11, 2 means eleven columns and two rows.
    auto* g = Named(new QTableWidget(rows, columns, parent), name);
    g->setGeometry(x, y, w, h);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

TRoundLed* Led(QWidget* parent, const char* name, const char* hint, int x, int y)
{
    auto* led = Named(new TRoundLed(parent), name);
    led->SetLedOnColor(lcYellow);
    led->setProperty("hint", QString::fromLatin1(hint));
    led->setToolTip(QString::fromLatin1(hint));
    led->setGeometry(x, y, 17, 17);
    return led;
}

QWidget* Page(QTabWidget* pages, const char* name, const char* text)
{
    auto* page = Named(new QWidget(pages), name);
    pages->addTab(page, QString::fromUtf8(text));
    return page;
}

void SetHint(QWidget* w, const QString& hint)
{
    // The hint is kept both as a property and as the visible tooltip. Changing a hint through this
    // helper keeps the two equal, as FormActivate does when it renames the LEDs for the device
    // family.
    w->setProperty("hint", hint);
    w->setToolTip(hint);
}

// A column of caption and value labels for the settings of one function; `ids` are the
// function grid's heading numbers of the rows.
void FunctionView(QWidget* panel, std::initializer_list<std::pair<QLabel**, int>> rows, int columns, int x0, int y0,
                  int captionWidth, int valueWidth)
{
    int k = 0;
    // Rounds up, so that the last column takes the shortfall: 20 rows in 4 columns give 5 per
    // column, 11 rows in 2 columns give 6 and 5. In the monitoring view entry 7 lands in column 1,
    // row 2, at x = 4 + 156 = 160 and y = 4 + 40 = 44.
    const int perColumn = int((rows.size() + columns - 1) / columns);
    for (const auto& [label, column] : rows) {
        const int x = x0 + (k / perColumn) * (captionWidth + valueWidth + 6);
        const int y = y0 + (k % perColumn) * 20;
        auto* caption = new QLabel(panel);
        // The heading number is looked up by the grid column and not by the position in the list,
        // so a view may leave columns out, as the trace view does with column 3.
        caption->setProperty("tag", FunctionGridHeaderIds[column]);
        caption->setGeometry(x, y, captionWidth, 20);
        *label = new QLabel(panel);
        (*label)->setGeometry(x + captionWidth, y, valueWidth, 20);
        ++k;
    }
}

QString WithoutAmpersand(int16_t number) { return WindowCaption(ToQString(GetDiskText(number, false))); }

// Keys that only modify or lock the others: pressed alone they start no step.
bool ModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
    }
}

// Keys that leave the window or move the focus on: they never start a step (the window's close
// would stop it at once, and the focus has gone by the key's release).
bool LeavingKey(int key) { return key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab; }

}  // namespace

// ---- step buttons ----

void TStepButton::mousePressEvent(QMouseEvent* event)
{
    // The handler runs before the button's own press handling, so StepHeld is already 1 when the
    // release later emits clicked. BN_StepPosClick relies on that to tell a mouse press from a
    // click without one.
    if (Handlers) Handlers->BN_StepPosMouseDown(this);
    QPushButton::mousePressEvent(event);
}

void TStepButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The button's own release emits clicked (the Click handler) before the MouseUp handler.
    QPushButton::mouseReleaseEvent(event);
    // With this order the click finds StepHeld and StepState still set and returns. Were the
    // MouseUp handler called first, both would be 0 by the time of the click, and BN_StepPosClick
    // would start a new step just after the old one had been stopped.
    if (Handlers) Handlers->BN_StepPosMouseUp(this);
}

void TStepButton::keyPressEvent(QKeyEvent* event)
{
    if (Handlers) Handlers->BN_StepNegKeyDown(this, event->modifiers(), event->key(), event->isAutoRepeat());
    // The button would make a click of Space (at its release) or of Enter, whatever modifiers are
    // held, and the click handler starts a step: a key moves the axis only through the key
    // handler above.
    if (ButtonPressKey(event->key())) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TStepButton::keyReleaseEvent(QKeyEvent* event)
{
    // Taking the release away from QPushButton keeps it from completing a click. It does not end
    // the step here; this method leaves StepState and StepHeld as they are.
    if (ButtonPressKey(event->key())) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

bool TStepButton::event(QEvent* event)
{
    // The caption's accelerator (a key with Alt) moves nothing: its click would come a moment
    // later, possibly after the key was let go, with nothing left to end the step. It takes the
    // focus to the button, where a plain key then steps.
    if (event->type() == QEvent::Shortcut) {
        setFocus(Qt::ShortcutFocusReason);
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

// ---- the form ----

TDlg_ManualX::TDlg_ManualX(QWidget* owner) : QDialog(owner)
{
    // The order of the calls below matters. The connections need the widgets of both Build
    // methods, and FormCreate has to finish before a status event is delivered, because the I/O
    // drawing uses InputLeds, which FormCreate fills.
    setObjectName("Dlg_ManualX");
    setWindowTitle("Manual Mode");
    // The height is the sum of the page area and the status panel, 340 + 104 = 444;
    // BuildStatusPanel places its panel at y = 340, directly under the pages.
    setFixedSize(kClientWidth, kPagesHeight + kStatusPanelHeight);
    BuildPages();
    BuildStatusPanel();
    Connect();
    ConnectManualStatus(this);
    FormCreate();
}

TDlg_ManualX::~TDlg_ManualX()
{
    // The global is cleared only while it still names this window, so a pointer that has since
    // been set to another window is left alone. The LEDs are child widgets and are deleted after
    // this body, so their table is emptied before it would hold dangling pointers.
    if (Dlg_ManualX == this) Dlg_ManualX = nullptr;
    InputLeds.fill(nullptr);
}

void TDlg_ManualX::BuildPages()
{
    // Pages get their index from the order in which they are added below. That order has to agree
    // with the MANUAL_PAGE constants used for hiding, selecting and testing pages, so a new page
    // cannot simply be inserted in the middle.
    PGC_ManualX = Named(new QTabWidget(this), "PGC_ManualX");
    PGC_ManualX->setGeometry(0, 0, kClientWidth, kPagesHeight);
    // The pages whose tabs the activation hides are out of reach of the keyboard too.
    KeepHiddenPagesUnreachable(PGC_ManualX);
    const int w = kClientWidth - 12;

    // Monitoring.
    TS_DataSet = Page(PGC_ManualX, "TS_DataSet", "Monitoring");
    TS_DataSet->setProperty("tag", 79);
    STG_FuncTab = Grid(TS_DataSet, "STG_FuncTab", 20, 1, 4, 4, w, 150);
    SetupFunctionGrid(STG_FuncTab);
    BN_START = Button(TS_DataSet, "BN_START", "Start", 4, 160);
    BN_START->setProperty("tag", 20);
    BN_Teach = Button(TS_DataSet, "BN_Teach", "Teach", 98, 160);
    BN_Teach->setProperty("tag", 21);
    BN_Stop = Button(TS_DataSet, "BN_Stop", "Sto&p", 192, 160);
    BN_Stop->setProperty("tag", 202);
    P_FunctionView = Named(new TPanel(TS_DataSet), "P_FunctionView");
    P_FunctionView->setGeometry(4, 190, w, 116);
    FunctionView(P_FunctionView,
                 {{&L_ToolNr, 0},         {&L_Name, 1},           {&L_Mode, 2},           {&L_BackMode, 3},
                  {&L_NextFunction, 4},   {&L_NextFunctionKO, 5}, {&L_ObjectAngle, 6},    {&L_CurrentAngle, 7},
                  {&L_Tolerance, 8},      {&L_Intensity, 9},      {&L_Counter, 10},       {&L_AlarmCounter, 11},
                  {&L_Out0_Function, 12}, {&L_Out1_Function, 13}, {&L_Out2_Function, 14}, {&L_Out3_Function, 15},
                  {&L_Area_1a, 16},       {&L_Area_1b, 17},       {&L_Area_2a, 18},       {&L_Area_2b, 19}},
                 4, 4, 4, 96, 54);
    // The list copies the label pointers when it is built, so this loop has to come after
    // FunctionView, which creates the labels and stores them in the members. Built earlier, it
    // would hold pointers that do not yet refer to labels.
    for (auto [label, name] :
         std::initializer_list<std::pair<QLabel*, const char*>>{{L_ToolNr, "L_ToolNr"},
                                                                {L_Name, "L_Name"},
                                                                {L_Mode, "L_Mode"},
                                                                {L_BackMode, "L_BackMode"},
                                                                {L_NextFunction, "L_NextFunction"},
                                                                {L_NextFunctionKO, "L_NextFunctionKO"},
                                                                {L_ObjectAngle, "L_ObjectAngle"},
                                                                {L_CurrentAngle, "L_CurrentAngle"},
                                                                {L_Tolerance, "L_Tolerance"},
                                                                {L_Intensity, "L_Intensity"},
                                                                {L_Counter, "L_Counter"},
                                                                {L_AlarmCounter, "L_AlarmCounter"},
                                                                {L_Out0_Function, "L_Out0_Function"},
                                                                {L_Out1_Function, "L_Out1_Function"},
                                                                {L_Out2_Function, "L_Out2_Function"},
                                                                {L_Out3_Function, "L_Out3_Function"},
                                                                {L_Area_1a, "L_Area_1a"},
                                                                {L_Area_1b, "L_Area_1b"},
                                                                {L_Area_2a, "L_Area_2a"},
                                                                {L_Area_2b, "L_Area_2b"}})
        label->setObjectName(QString::fromLatin1(name));

    // Manual: single scan, go to a position, jogging.
    TS_Single = Page(PGC_ManualX, "TS_Single", "Manual");
    TS_Single->setProperty("tag", 80);
    Label22 = Label(TS_Single, "Label22", "Mode", 8, 10, 150);
    Label22->setProperty("tag", 52);
    CB_TS_Mode = Combo(TS_Single, "CB_TS_Mode", 160, 8);
    L_TS_ObjectAngle = Label(TS_Single, "L_TS_ObjectAngle", "Object angle", 8, 40, 150);
    L_TS_ObjectAngle->setProperty("tag", 56);
    EB_TS_ObjectAngle = Edit(TS_Single, "EB_TS_ObjectAngle", 160, 38, 2, -10000, 10000);
    Label24 = Label(TS_Single, "Label24", "Teach angle", 8, 70, 150);
    Label24->setProperty("tag", 57);
    EB_TS_Angle = Edit(TS_Single, "EB_TS_Angle", 160, 68, 2, -327.67, 327.67);
    L_TS_Tolerance = Label(TS_Single, "L_TS_Tolerance", "Tolerance", 8, 100, 150);
    L_TS_Tolerance->setProperty("tag", 58);
    EB_TS_Tolerance = Edit(TS_Single, "EB_TS_Tolerance", 160, 98, 2, 0.01, 327.67);
    EB_TS_Tolerance->SetValue(3.0);
    L_TS_Intensity = Label(TS_Single, "L_TS_Intensity", "Intensity", 8, 130, 150);
    L_TS_Intensity->setProperty("tag", 59);
    CB_TS_Intensity = Combo(TS_Single, "CB_TS_Intensity", 160, 128);
    BN_S_Start = Button(TS_Single, "BN_S_Start", "Start", 380, 8, 120);
    BN_S_Start->setProperty("tag", 20);
    BN_S_Teach = Button(TS_Single, "BN_S_Teach", "Teach", 380, 38, 120);
    BN_S_Teach->setProperty("tag", 21);
    BN_M_Stop = Button(TS_Single, "BN_M_Stop", "Stop", 380, 68, 120);
    BN_M_Stop->setProperty("tag", 202);
    Label31 = Label(TS_Single, "Label31", "Object angle", 8, 182, 150);
    Label31->setProperty("tag", 56);
    EB_Angle = Edit(TS_Single, "EB_Angle", 160, 180, 2, -10000, 10000);
    BN_GoPos = Button(TS_Single, "BN_GoPos", "Go Pos", 380, 178, 120);
    BN_GoBack = Button(TS_Single, "BN_GoBack", "Go Back", 504, 178, 120);
    BN_GoPos->setProperty("tag", 904);
    BN_GoBack->setProperty("tag", 905);
    Label29 = Label(TS_Single, "Label29", "Step Speed [%]", 8, 232, 150);
    Label29->setProperty("tag", 72);
    EB_StepSpeed = Edit(TS_Single, "EB_StepSpeed", 160, 230, 0, kStepSpeedMin, kStepSpeedMax, 60);
    // A first value for the time before the window is shown; FormActivate sets the speed to 20.
    EB_StepSpeed->SetValue(3);
    BN_StepPos = Named(new TStepButton(QStringLiteral("Step &+"), TS_Single), "BN_StepPos");
    BN_StepNeg = Named(new TStepButton(QStringLiteral("Step &-"), TS_Single), "BN_StepNeg");
    BN_StepPos->setGeometry(380, 228, 120, 26);
    BN_StepNeg->setGeometry(504, 228, 120, 26);
    for (TStepButton* b : {BN_StepPos, BN_StepNeg}) {
        // The button calls its mouse and key handlers through this pointer and skips them while it
        // is null. Without it the button would still emit clicked, but a press and its release
        // would not bracket a step.
        b->Handlers = this;
        b->setAutoDefault(false);
        // A key held on the button steps until its release: the desktop's unmarked repeats must
        // not end the step.
        HoldKeyReleasesAt(b);
    }
    // Each mark has the same rectangle as its step button and is created after it, so it lies on
    // top and covers the button while a step runs.
    P_StepPos = Panel(TS_Single, "P_StepPos", "Step +", 380, 228, 120, 26);
    P_StepNeg = Panel(TS_Single, "P_StepNeg", "Step -", 504, 228, 120, 26);
    P_StepPos->setProperty("tag", 25);
    P_StepNeg->setProperty("tag", 26);
    for (TPanel* p : {P_StepPos, P_StepNeg}) {
        p->SetColor(clLime);
        // The mark over a running step lets the mouse reach the button beneath: a release there
        // ends the step.
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
        p->setVisible(false);
    }
    // A hidden log of the step handlers: TraceLine appends to it, also for clicks and keys that
    // end up starting nothing.
    M_Test = Named(new QPlainTextEdit(TS_Single), "M_Test");
    M_Test->setGeometry(8, 262, 200, 40);
    M_Test->setVisible(false);
    L_Full_Degrees_Current = Label(TS_Single, "L_Full_Degrees_Current", "", 260, 40, 100);
    L_Full_Degrees_Stored = Label(TS_Single, "L_Full_Degrees_Stored", "", 260, 70, 100);
    L_Full_DegreesX = Label(TS_Single, "L_Full_DegreesX", "", 260, 100, 100);

    // Trace.
    TS_Trace = Page(PGC_ManualX, "TS_Trace", "Trace");
    TS_Trace->setProperty("tag", 906);
    STG_Trc_FuncTab = Grid(TS_Trace, "STG_Trc_FuncTab", 20, 1, 4, 4, w, 110);
    SetupFunctionGrid(STG_Trc_FuncTab);
    BN_Trc_Start = Button(TS_Trace, "BN_Trc_Start", "Start", 4, 118);
    BN_Trc_Start->setProperty("tag", 20);
    BN_Trc_Stop = Button(TS_Trace, "BN_Trc_Stop", "Sto&p", 98, 118);
    BN_Trc_Stop->setProperty("tag", 202);
    BN_Trc_StartTrace = Button(TS_Trace, "BN_Trc_StartTrace", "Start trace", 196, 118, 110);
    BN_Trc_StartTrace->setProperty("tag", 208);
    BN_Trc_StopTrace = Button(TS_Trace, "BN_Trc_StopTrace", "Stop trace", 310, 118, 110);
    BN_Trc_StopTrace->setProperty("tag", 209);
    BN_Trc_StopTrace->setEnabled(false);
    L_TraceInfo = Label(TS_Trace, "L_TraceInfo", "", 426, 121, 200);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    L_TrcTab = Label(TS_Trace, "L_TrcTab", "", 4, 148, 340);
    L_TrcTab->setFont(fixed);
    M_Trace = Named(new QPlainTextEdit(TS_Trace), "M_Trace");
    M_Trace->setReadOnly(true);
    M_Trace->setFont(fixed);
    M_Trace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M_Trace->setGeometry(4, 168, 340, 138);
    P_Trc_FunctionView = Named(new TPanel(TS_Trace), "P_Trc_FunctionView");
    // The width is chosen so that the view ends flush with the grid above: with w = 628 the panel
    // is 282 wide and ends at 350 + 282 = 632, the same as 4 + 628.
    P_Trc_FunctionView->setGeometry(350, 148, w - 346, 158);
    FunctionView(P_Trc_FunctionView,
                 {{&L_Trc_ToolNr, 0},
                  {&L_Trc_Name, 1},
                  {&L_Trc_Mode, 2},
                  {&L_Trc_NextFunction, 4},
                  {&L_Trc_NextFunctionKO, 5},
                  {&L_Trc_ObjectAngle, 6},
                  {&L_Trc_CurrentAngle, 7},
                  {&L_Trc_Tolerance, 8},
                  {&L_Trc_Intensity, 9},
                  {&L_Trc_Counter, 10},
                  {&L_Trc_AlarmCounter, 11}},
                 2, 4, 4, 84, 48);
    for (auto [label, name] :
         std::initializer_list<std::pair<QLabel*, const char*>>{{L_Trc_ToolNr, "L_Trc_ToolNr"},
                                                                {L_Trc_Name, "L_Trc_Name"},
                                                                {L_Trc_Mode, "L_Trc_Mode"},
                                                                {L_Trc_NextFunction, "L_Trc_NextFunction"},
                                                                {L_Trc_NextFunctionKO, "L_Trc_NextFunctionKO"},
                                                                {L_Trc_ObjectAngle, "L_Trc_ObjectAngle"},
                                                                {L_Trc_CurrentAngle, "L_Trc_CurrentAngle"},
                                                                {L_Trc_Tolerance, "L_Trc_Tolerance"},
                                                                {L_Trc_Intensity, "L_Trc_Intensity"},
                                                                {L_Trc_Counter, "L_Trc_Counter"},
                                                                {L_Trc_AlarmCounter, "L_Trc_AlarmCounter"}})
        label->setObjectName(QString::fromLatin1(name));

    // Fieldbus views.
    TS_Profibus = Page(PGC_ManualX, "TS_Profibus", "PROFIBUS");
    TS_Profibus->setProperty("tag", 330);
    BuildProfibusPage();
    TS_DeviceNet = Page(PGC_ManualX, "TS_DeviceNet", "DeviceNet");
    TS_DeviceNet->setProperty("tag", 422);
    BuildDeviceNetPage();

    // Error buffer.
    TS_ErrorBuf = Page(PGC_ManualX, "TS_ErrorBuf", "Error buffer");
    TS_ErrorBuf->setProperty("tag", 404);
    STG_ErrorBuf = Grid(TS_ErrorBuf, "STG_ErrorBuf", 11, 2, 4, 4, w, 264);
    BN_SaveErrBuf = Button(TS_ErrorBuf, "BN_SaveErrBuf", "&Save", 4, 276);
    BN_SaveErrBuf->setProperty("tag", 36);
    BN_Clear_ErrBuf = Button(TS_ErrorBuf, "BN_Clear_ErrBuf", "C&lear", 98, 276);
    BN_Clear_ErrBuf->setProperty("tag", 413);

    // The buttons that move the scanner take only a plain press (the step buttons have their own
    // key handling).
    for (QPushButton* b : {BN_S_Start, BN_S_Teach, BN_GoPos, BN_GoBack, BN_START, BN_Teach, BN_Trc_Start})
        GuardMotionButton(b);
}

void TDlg_ManualX::BuildStatusPanel()
{
    Panel3 = Named(new QWidget(this), "Panel3");
    Panel3->setGeometry(0, kPagesHeight, kClientWidth, kStatusPanelHeight);
    QWidget* p = Panel3;

    IMG_OnlineState = Named(new TImage(p), "IMG_OnlineState");
    IMG_OnlineState->setGeometry(4, 4, 31, 32);
    SetHint(IMG_OnlineState, "125");
    P_OK = Panel(p, "P_OK", "OK", 40, 6, 44, 28);
    P_KO = Panel(p, "P_KO", "KO", 88, 6, 44, 28);
    for (TPanel* lamp : {P_OK, P_KO}) {
        QFont bold = lamp->font();
        bold.setBold(true);
        lamp->setFont(bold);
    }
    // Start colours, which stay until the first I/O drawing sets both lamps from StatusLamps.
    P_OK->SetColor(clLime);
    P_KO->SetColor(clRed);
    SetHint(P_OK, "123");
    SetHint(P_KO, "124");
    BN_KO_Reset = Button(p, "BN_KO_Reset", "R", 136, 6, 28, 28);
    SetHint(BN_KO_Reset, "127");
    P_KO_Reset = Panel(p, "P_KO_Reset", "R", 136, 6, 28, 28);
    P_KO_Reset->SetColor(clRed);
    P_KO_Reset->setEnabled(false);
    P_KO_Reset->setVisible(false);
    SetHint(P_KO_Reset, "127");
    P_Message = Panel(p, "P_Message", "", 168, 6, 292, 28);
    SetHint(P_Message, "122");
    P_Comp_QZ = Panel(p, "P_Comp_QZ", "QZ", 464, 6, 36, 28);
    P_Comp_PC = Panel(p, "P_Comp_PC", "PC", 504, 6, 36, 28);
    P_InpSlctFunc = Panel(p, "P_InpSlctFunc", "-----", 544, 6, 92, 28);

    P_ZeroPosition = Panel(p, "P_ZeroPosition", "", 4, 40, 150, 24);
    P_Scanning = Panel(p, "P_Scanning", "", 158, 40, 150, 24);
    P_CurrentAngle = Panel(p, "P_CurrentAngle", "-----", 312, 40, 110, 24);
    P_StoredAngle = Panel(p, "P_StoredAngle", "-----", 426, 40, 110, 24);
    BN_Diagnostic = Button(p, "BN_Diagnostic", "Diagnostic", 540, 40, 96, 24);
    BN_Diagnostic->setProperty("tag", 251);
    // Three buttons share this rectangle. Program and CalcPar are hidden, so Diagnostic is the one
    // that can appear here, and its visibility follows the service level. Showing another one
    // needs Diagnostic hidden first.
    BN_Program = Button(p, "BN_Program", "Program", 540, 40, 96, 24);
    BN_Program->setVisible(false);
    BN_CalcPar = Button(p, "BN_CalcPar", "CalcPar", 540, 40, 96, 24);
    BN_CalcPar->setVisible(false);
    P_CalcPar = Panel(p, "P_CalcPar", "", 4, 4, 200, 60);
    P_CalcPar->setVisible(false);

    // Inputs 1 to 3 of the device, X1 to X10 of the I/O module, the key; outputs 1, 2, X1, X2.
    static const char* const inputHints[14] = {"1",  "2",  "3",  "X1", "X2", "X3",  "X4",
                                               "X5", "X6", "X7", "X8", "X9", "X10", "Key"};
    TRoundLed** inputs[14] = {&RL_I0, &RL_I1, &RL_I2, &RL_I3,  &RL_I4,  &RL_I5,  &RL_I6,
                              &RL_I7, &RL_I8, &RL_I9, &RL_I10, &RL_I11, &RL_I12, &RL_I13};
    // Thirteen LEDs stand 20 pixels apart, from x = 4 for entry 0 to x = 244 for entry 12. The key
    // LED is left out of the loop because its caption comes between, at 270, which moves it to
    // 290.
    for (int k = 0; k < 13; ++k)
        *inputs[k] = Led(p, QStringLiteral("RL_I%1").arg(k).toLatin1().constData(), inputHints[k], 4 + 20 * k, 76);
    L_Key = Label(p, "L_Key", "K:", 270, 74, 18);
    *inputs[13] = Led(p, "RL_I13", inputHints[13], 290, 76);
    RL_O0 = Led(p, "RL_O0", "1", 330, 76);
    RL_O1 = Led(p, "RL_O1", "2", 350, 76);
    RL_O2 = Led(p, "RL_O2", "X1", 370, 76);
    RL_O3 = Led(p, "RL_O3", "X2", 390, 76);
    PN_DIPSw = Panel(p, "PN_DIPSw", " ", 420, 70, 100, 28);
    QFont bold = PN_DIPSw->font();
    bold.setBold(true);
    PN_DIPSw->setFont(bold);
    SetHint(PN_DIPSw, "103");
    PN_HexSw1 = Panel(p, "PN_HexSw1", "", 526, 70, 34, 28);
    PN_HexSw2 = Panel(p, "PN_HexSw2", "", 564, 70, 34, 28);
    PN_HexSw3 = Panel(p, "PN_HexSw3", "", 602, 70, 34, 28);
    SetHint(PN_HexSw1, "104");
    SetHint(PN_HexSw2, "105");
    SetHint(PN_HexSw3, "106");
}

void TDlg_ManualX::Connect()
{
    // Handlers run for the user only: clicks, activations and the page bar's own change.
    connect(BN_S_Start, &QPushButton::clicked, this, [this] { BN_S_StartClick(); });
    connect(BN_S_Teach, &QPushButton::clicked, this, [this] { BN_S_TeachClick(); });
    connect(BN_GoPos, &QPushButton::clicked, this, [this] { BN_GoPosClick(); });
    connect(BN_GoBack, &QPushButton::clicked, this, [this] { BN_GoBackClick(); });
    connect(BN_Stop, &QPushButton::clicked, this, [this] { BN_StopClick(); });
    connect(BN_Trc_Stop, &QPushButton::clicked, this, [this] { BN_StopClick(); });
    connect(BN_M_Stop, &QPushButton::clicked, this, [this] { BN_M_StopClick(); });
    connect(BN_KO_Reset, &QPushButton::clicked, this, [this] { BN_KO_ResetClick(); });
    connect(BN_START, &QPushButton::clicked, this, [this] { BN_STARTClick(); });
    connect(BN_Teach, &QPushButton::clicked, this, [this] { BN_TeachClick(); });
    connect(BN_Trc_Start, &QPushButton::clicked, this, [this] { BN_Trc_StartClick(); });
    connect(BN_StepPos, &QPushButton::clicked, this, [this] { BN_StepPosClick(BN_StepPos); });
    connect(BN_StepNeg, &QPushButton::clicked, this, [this] { BN_StepPosClick(BN_StepNeg); });
    // The activated signal comes from the user's choice and not from setCurrentIndex. Code that
    // changes the mode therefore has to call CB_TS_ModeChange itself, as FormActivate does after
    // loading the default mode.
    connect(CB_TS_Mode, &QComboBox::activated, this, [this](int) { CB_TS_ModeChange(); });
    connect(EB_TS_Tolerance, &TExtendEdit::entered, this, [this] { EB_TS_ToleranceExit(); });
    connect(EB_TS_Tolerance, &TExtendEdit::exited, this, [this] { EB_TS_ToleranceExit(); });
    // The page control's change is the user's (mouse or keyboard): the code that selects a page
    // blocks the control's signals while it does.
    connect(PGC_ManualX, &QTabWidget::currentChanged, this, [this](int) { PGC_ManualXChange(); });
    // A non-null sender marks a real click and makes the handler show the function's details.
    // Callers that pass null want just the state of the Teach button brought up to date.
    connect(STG_FuncTab, &QTableWidget::cellClicked, this, [this](int, int) { STG_FuncTabClick(STG_FuncTab); });
    connect(STG_Trc_FuncTab, &QTableWidget::cellClicked, this, [this](int, int) { STG_FuncTabClick(STG_Trc_FuncTab); });
    connect(BN_Trc_StartTrace, &QPushButton::clicked, this, [this] { BN_Trc_StartTraceClick(); });
    connect(BN_Trc_StopTrace, &QPushButton::clicked, this, [this] { BN_Trc_StopTraceClick(); });
    connect(BN_Clear_ErrBuf, &QPushButton::clicked, this, [this] { BN_Clear_ErrBufClick(); });
    connect(BN_SaveErrBuf, &QPushButton::clicked, this, [this] { BN_SaveErrBufClick(); });
    connect(BN_Diagnostic, &QPushButton::clicked, this, [this] { BN_DiagnosticClick(); });
    connect(&StatusHub::Instance(), &StatusHub::ServiceLevelChanged, this,
            [this](int32_t level) { ShowServiceLevel(level); });
}

void TDlg_ManualX::FormCreate()
{
    setWindowTitle(WithoutAmpersand(145) + QStringLiteral(" / ") + WithoutAmpersand(7));
    // Has to come before the lines that read or extend texts: the heading is taken from the
    // message panel's hint, and the colons are added to the captions this call leaves. Those
    // additions are not repeatable; a second FormCreate would add to the labels again.
    LocalizeForm(this);
    // The page handler is already connected at this point. Without the blocker, selecting the
    // single-scan page below would run PGC_ManualXChange and raise its requests as if the user had
    // changed the page.
    const QSignalBlocker pageByCode(PGC_ManualX);
    MessageHintHeading = P_Message->toolTip().toStdU16String();
    for (QLabel* l : {L_MacIdL, L_DN_DataFormatL, L_DN_BaudrateL, Label26}) l->setText(l->text() + QStringLiteral(":"));
    SetFunctionGridHeader(STG_FuncTab);
    SetFunctionGridHeader(STG_Trc_FuncTab);
    // The position in this list is the input bit number: the status display tests bit k and sets
    // entry k, so swapping two entries would show one input on the other's LED.
    InputLeds = {RL_I0, RL_I1, RL_I2, RL_I3, RL_I4, RL_I5, RL_I6, RL_I7, RL_I8, RL_I9, RL_I10, RL_I11, RL_I12, RL_I13};
    P_ZeroPosition->setText(ToQString(GetDiskText(170, false)));
    P_Scanning->setText(ToQString(GetDiskText(169, false)));
    PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
    L_Full_Degrees_Current->setVisible(false);
    L_Full_Degrees_Stored->setVisible(false);
    L_Full_DegreesX->setVisible(false);
    L_TrcTab->setText(QStringLiteral("  No    FuncNo  MeasuredPos    Status"));
    // Hidden until ShowServiceLevel is called with level 1, by an activation or by the
    // service-level event.
    BN_Diagnostic->setVisible(false);
    // The bit grids' layouts, the Profibus test pattern until the first read, the error grid.
    InitProfibusGrid(STG_PB_In, 1);
    InitProfibusGrid(STG_PB_Out, 0);
    InitDeviceNetGrid(STG_DN_In, 1);
    InitDeviceNetGrid(STG_DN_Out, 0);
    InitShortProtGrid(STG_DN_ShortProtP, 1);
    InitShortProtGrid(STG_DN_ShortProtC, 0);
    InitOkumaProtGrid(STG_DN_OkumaProtP, 1);
    InitOkumaProtGrid(STG_DN_OkumaProtC, 0);
    ShowProfibusTestPattern(this);
    ResetDeviceNetView();
    BN_SaveErrBuf->setEnabled(false);
    BN_Clear_ErrBuf->setEnabled(false);
    InitErrorBufferGrid(this, STG_ErrorBuf);
    MakeCompactButton(BN_KO_Reset);
    DeclareFunctionViewValues(this);
    DeclareVisibleRows(STG_Trc_FuncTab, 4);
    // Comes last so that it works on the final captions, headings and grid layouts; a text changed
    // after this call is not taken into account by it.
    FitFormToTexts(this);
}

bool TDlg_ManualX::event(QEvent* event)
{
    // The activation prepares the window each time it becomes the active window again (after a
    // message box too). Its showing counts as its first activation, also where the platform
    // activates no window. A file dialog is the desktop's, not another window of the program:
    // coming back from it leaves the window as the user left it (the trace page in front).
    if (event->type() == QEvent::WindowActivate) {
        // Showing the window runs FormActivate once and sets activatedByShow_; the activation that
        // follows uses up the flag and skips the second run. The next activation, for example
        // after a message box, finds both flags false and prepares the window again. Coming back
        // from a file dialog uses up the other flag in the same way.
        if (activatedByShow_ || leftForFileDialog_) {
            activatedByShow_ = false;
            leftForFileDialog_ = false;
        } else {
            FormActivate();
        }
    } else if (event->type() == QEvent::WindowDeactivate) {
        // The window that takes the focus, or the modal one that is opening.
        leftForFileDialog_ = qobject_cast<QFileDialog*>(QApplication::activeWindow()) ||
                             qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    } else if (event->type() == QEvent::Hide) {
        // A flag that no activation has used up must not outlive the hiding, or it would suppress
        // the preparation at an unrelated activation later.
        activatedByShow_ = false;
        leftForFileDialog_ = false;
    }
    return QDialog::event(event);
}

void TDlg_ManualX::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // by itself resets nothing. A show asked for by the program prepares the window even if no
    // activation event follows.
    if (!event->spontaneous()) {
        FormActivate();
        activatedByShow_ = true;
    }
}

void TDlg_ManualX::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window as its close box does, through the close handling that ends the
    // trace log and a running step (the dialog's own Escape would only hide it).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDlg_ManualX::closeEvent(QCloseEvent* event)
{
    // The dump serves window events while it reads: the window stays until it ends.
    if (dumpRunning_) {
        // Escape is refused here as well, because keyPressEvent goes through close() and so
        // arrives at this same check.
        event->ignore();
        return;
    }
    // Trace and step are ended while the window is still open. The base class then closes the
    // dialog, which lets the exec() of the caller return, so the calling window comes back with
    // both already dealt with.
    FormClose();
    QDialog::closeEvent(event);
}

void TDlg_ManualX::FormActivate()
{
    // Preparing the window discards what the user had entered: mode, angles, tolerance and
    // intensity return to their defaults, the step speed to 20 and both lists to their first row.
    // A field that should survive a message box must not be reset in this method.
    const bool small = FamilyFlag10 != 0;
    const bool rows = !FunctionRows.empty();
    const ConfigHeader& h = CurrentImage.Header;
    // Covers the whole method, not just the page selection: hiding the current tab can change the
    // index too, and neither change should run the page handler.
    const QSignalBlocker pageByCode(PGC_ManualX);

    // Title.
    QString title = WithoutAmpersand(145) + QStringLiteral(" / ");
    if (ManualModeRequest) title += WithoutAmpersand(146) + ToQString(GetDataSourceSuffix()) + QStringLiteral(" / ");
    setWindowTitle(title + WithoutAmpersand(7));

    // Intensity and mode lists of the device family.
    CB_TS_Intensity->clear();
    // The list position is what ReadSingleScan passes on, so the order of the entries matters. The
    // small family gets four entries; the other gets eight, in which number k stands at index k -
    // 1, for example 5 at index 4.
    if (small) {
        for (int16_t id : {235, 236, 237, 238}) CB_TS_Intensity->addItem(ToQString(GetDiskText(id, false)));
    } else {
        CB_TS_Intensity->addItem(ToQString(GetDiskText(239, false)));
        for (int k = 2; k <= 7; ++k) CB_TS_Intensity->addItem(QString::number(k));
        CB_TS_Intensity->addItem(ToQString(GetDiskText(240, false)));
    }
    CB_TS_Mode->clear();
    if (small) {
        for (int16_t id : {122, 120}) CB_TS_Mode->addItem(ToQString(GetDiskText(id, false)));
    } else {
        for (int16_t id : {122, 120, 243, 174, 228, 230}) CB_TS_Mode->addItem(ToQString(GetDiskText(id, false)));
        // The extra mode is appended, so the indexes 0 to 5 mean the same with and without it and
        // the tests in CB_TS_ModeChange hold for both list lengths. The comparison is strict: a
        // device at exactly the stored version does not get the entry.
        if (DeviceParamVersion > kUnreadParamVersion) CB_TS_Mode->addItem(ToQString(GetDiskText(260, false)));
    }

    // Ranges, minimum first.
    EB_Angle->SetRangeMinValue(-10000);
    EB_Angle->SetRangeMaxValue(10000);
    EB_TS_ObjectAngle->SetRangeMinValue(-10000);
    EB_TS_ObjectAngle->SetRangeMaxValue(10000);
    EB_TS_Angle->SetRangeMinValue(-327.67);
    EB_TS_Angle->SetRangeMaxValue(327.67);
    EB_TS_Tolerance->SetRangeMinValue(0.01);
    EB_TS_Tolerance->SetRangeMaxValue(327.67);

    // The online lamp starts on the button face; the status display draws it.
    IMG_OnlineState->Canvas().fill(ColorToQColor(clBtnFace, palette()));
    IMG_OnlineState->update();
    ActiveFunctionNumber = 0xFFFF;

    FillFunctionGrid(STG_FuncTab);
    FillFunctionGrid(STG_Trc_FuncTab);
    // Selecting comes after filling, so that the row refers to the new contents; -1 selects
    // nothing when the function list is empty. The Start and Teach handlers read their function
    // number from this row.
    SelectGridRow(STG_FuncTab, rows ? 0 : -1);
    SelectGridRow(STG_Trc_FuncTab, rows ? 0 : -1);
    StepHeld = 0;

    // The single scan starts from the header's defaults for new functions.
    CB_TS_Mode->setCurrentIndex(h.DefaultMode >= 0 && h.DefaultMode < CB_TS_Mode->count() ? int(h.DefaultMode) : -1);
    EB_TS_ObjectAngle->SetValue(0);
    EB_TS_Angle->SetValue(HundredthsToDouble(h.DefaultAngle));
    EB_TS_Tolerance->SetValue(HundredthsToDouble(h.DefaultTolerance));
    // A default that the list does not contain selects nothing: with the four entries of the small
    // family, DefaultIntensity 5 gives -1, and so does a negative value. The list must be filled
    // before this test, because it uses the current count.
    CB_TS_Intensity->setCurrentIndex(
        h.DefaultIntensity >= 0 && h.DefaultIntensity < CB_TS_Intensity->count() ? int(h.DefaultIntensity) : -1);
    EB_Angle->SetValue(0);
    EB_StepSpeed->SetValue(20);

    // Pages by family and function list; selecting one here is no page change.
    P_InpSlctFunc->setVisible(!small);
    STG_FuncTab->setVisible(!small);
    STG_Trc_FuncTab->setVisible(true);
    // The monitoring page needs a function list and a device that is not of the small family. The
    // page selection two lines below uses the same condition, so a hidden page is not selected.
    PGC_ManualX->setTabVisible(MANUAL_PAGE_DATASET, !small && rows);
    PGC_ManualX->setTabVisible(MANUAL_PAGE_TRACE, true);
    PGC_ManualX->setCurrentIndex(rows && !small ? MANUAL_PAGE_DATASET : MANUAL_PAGE_SINGLE);

    BN_Program->setEnabled(!ManualModeRequest && rows);
    BN_CalcPar->setVisible(false);
    // The changes above were made by code and called no handler. The fields that depend on the
    // mode and the Teach button, which depends on the selected row, are therefore brought up to
    // date by hand, after mode and row are set.
    CB_TS_ModeChange();
    STG_FuncTabClick(nullptr);
    BN_Trc_Start->setEnabled(rows);
    BN_Trc_Stop->setEnabled(rows);

    // Fieldbus pages by the device type.
    bool deviceNet = false, profibus = false;
    // The two groups exclude each other, so at most one fieldbus page appears: type 0x23 shows
    // DeviceNet, 0x32 shows PROFIBUS. A type in neither group hides both pages.
    switch (DeviceTypeByte) {
    case 0x23:
    case 0x33: deviceNet = true; break;
    case 0x20:
    case 0x22:
    case 0x24:
    case 0x30:
    case 0x32:
    case 0x34: profibus = true; break;
    default: break;
    }
    PGC_ManualX->setTabVisible(MANUAL_PAGE_DEVICENET, deviceNet);
    PGC_ManualX->setTabVisible(MANUAL_PAGE_PROFIBUS, profibus);
    // The status display reads this flag for LED 13: with a fieldbus page the LED stays lit,
    // without one it follows the key's input bit. It must therefore be kept in step with the two
    // tabs above.
    MainFlags.FieldbusPresent = (deviceNet || profibus) ? 1 : 0;

    STG_FuncTab->horizontalScrollBar()->setValue(0);
    ShowTraceInfo();
    SetManualPanelHints();
    EB_TS_ToleranceExit();

    // Switch panels and LED hints of the family without the I/O module's inputs.
    const bool f40 = FamilyFlag40 != 0;
    for (TPanel* sw : {PN_DIPSw, PN_HexSw1, PN_HexSw2, PN_HexSw3}) sw->setVisible(!f40);
    // The split at 10 matches the status display, where FamilyFlag40 makes the inputs below 10
    // follow their bits. Entry 3 is named 4 for that family and X1 otherwise; entry 12 is named
    // "-" or X10.
    for (int k = 3; k <= 9; ++k) SetHint(InputLeds[k], f40 ? QString::number(k + 1) : QStringLiteral("X%1").arg(k - 2));
    for (int k = 10; k <= 12; ++k) SetHint(InputLeds[k], f40 ? QStringLiteral("-") : QStringLiteral("X%1").arg(k - 2));
    SetHint(RL_O2, f40 ? QStringLiteral("3") : QStringLiteral("X1"));
    SetHint(RL_O3, f40 ? QStringLiteral("-") : QStringLiteral("X2"));
    // Exactly one of the two trace buttons is enabled, according to TraceLogActive. An activation
    // during a running trace thus keeps Stop available and does not offer a second start.
    BN_Trc_StartTrace->setEnabled(!TraceLogActive);
    BN_Trc_StopTrace->setEnabled(TraceLogActive != 0);
    ShowServiceLevel(MainFlags.ServiceLevel);
}

// Level 1 alone shows the button; a higher level hides it just as 0 does.
void TDlg_ManualX::ShowServiceLevel(int32_t level) { BN_Diagnostic->setVisible(level == 1); }

void TDlg_ManualX::ShowTraceInfo()
{
    if (TraceLogActive)
        L_TraceInfo->setText(QStringLiteral("Trace-File: ") +
                             QFileInfo(QString::fromStdString(TraceDataPath.FilePath)).fileName());
    else
        L_TraceInfo->setText(QStringLiteral("Trace not active!"));
}

void TDlg_ManualX::SetManualPanelHints()
{
    SetHint(P_CurrentAngle, WithoutAmpersand(270));
    SetHint(P_StoredAngle, WithoutAmpersand(271));
    SetHint(P_Comp_QZ, ToQString(GetCompatibilityText(1)));
    SetHint(P_Comp_PC, ToQString(GetCompatibilityText(0)));
}

void TDlg_ManualX::CB_TS_ModeChange()
{
    // Index 4 hides object angle and tolerance, index 5 hides the tolerance alone, and -1, with no
    // mode chosen, leaves both visible. Hidden fields keep their contents, and ReadSingleScan
    // still reads them.
    const int i = CB_TS_Mode->currentIndex();
    L_TS_ObjectAngle->setVisible(i != 4);
    EB_TS_ObjectAngle->setVisible(i != 4);
    const bool tolerance = i != 4 && i != 5 && i != 7;
    L_TS_Tolerance->setVisible(tolerance);
    EB_TS_Tolerance->setVisible(tolerance);
}

void TDlg_ManualX::EB_TS_ToleranceExit()
{
    // Yellow marks the field while the configuration's ScanningMode is 2. The colour is set on the
    // range object, so the field is then told to redraw itself.
    EB_TS_Tolerance->Range()->SetColor(CurrentImage.Header.ScanningMode == 2 ? clYellow : clWhite);
    EB_TS_Tolerance->InvalidateDisplay();
}

void TDlg_ManualX::PGC_ManualXChange()
{
    StatusRefreshRequest = 1;
    const bool rows = !FunctionRows.empty();
    BN_Trc_Start->setEnabled(rows);
    BN_Trc_Stop->setEnabled(rows);
    // ManualPollPage is set to 1, 2 or 3 for the PROFIBUS, DeviceNet and error-buffer pages; the
    // single-scan page falls into the default case, which sets it to 0 and drops the PROFIBUS
    // request along with both poll counters.
    switch (PGC_ManualX->currentIndex()) {
    case MANUAL_PAGE_PROFIBUS:
        ProfibusShowRequest = 1;
        ProfibusPollCount = 0;
        DeviceNetPollCount = 0;
        MainFlags.ManualPollPage = 1;
        break;
    case MANUAL_PAGE_DEVICENET:
        ResetDeviceNetView();
        // LED and flag are changed together: DeviceNetLedLit has to say what the LED shows. The
        // pending redraw then has the view drawn from the state that was just reset.
        RL_DN_RcvState->SetLedStatus(lsOff);
        DeviceNetLedLit = 0;
        DeviceNetRedrawPending = 1;
        ProfibusShowRequest = 0;
        ProfibusPollCount = 0;
        DeviceNetPollCount = 0;
        MainFlags.ManualPollPage = 2;
        break;
    case MANUAL_PAGE_ERRORBUF:
        MainFlags.ManualPollPage = 3;
        MainFlags.ErrorBufferRefresh = 1;
        break;
    case MANUAL_PAGE_DATASET: STG_FuncTab->horizontalScrollBar()->setValue(0); break;
    // The null sender updates the Teach button without replacing the function details that are
    // shown at the moment.
    case MANUAL_PAGE_TRACE: STG_FuncTabClick(nullptr); break;
    default:
        ProfibusShowRequest = 0;
        ProfibusPollCount = 0;
        DeviceNetPollCount = 0;
        MainFlags.ManualPollPage = 0;
        break;
    }
}

void TDlg_ManualX::STG_FuncTabClick(QObject* sender)
{
    if (FunctionRows.empty()) return;
    // A click shows the details of its function; the Teach button follows the row of the
    // monitoring list in every case.
    if (sender) {
        // The sender only tells that there was a click; which list it belongs to is decided by the
        // page in front. A call from code with a non-null sender would therefore read the visible
        // page's list.
        QTableWidget* grid = PGC_ManualX->currentIndex() == MANUAL_PAGE_DATASET ? STG_FuncTab : STG_Trc_FuncTab;
        ShowActiveFunction(this, int16_t(GetRowFunctionNumber(grid->currentRow())), 1, DeviceStatusRecord{});
    }
    // For another data source the Teach button keeps its present state. ManualMode1Click sets the
    // device as source before it opens this window.
    if (CurrentDataPath.SourceKind != SOURCE_DEVICE) return;
    const int n = GetRowFunctionNumber(STG_FuncTab->currentRow());
    // The row's number is used as an index into the function records below, so a number outside
    // them disables teaching and ends here.
    if (n < 0 || n >= FUNCTION_RECORD_COUNT) {
        BN_Teach->setEnabled(false);
        return;
    }
    const bool first = IsFirstFunctionCluster() != 0;
    const bool permitted = RLTeachReady != 0;
    bool enabled;
    // Of the cluster members, functions 0 to 3 can be taught without further conditions: 3 & ~3 is
    // 0. Function 6 gives 4 and needs both the first-cluster test and RLTeachReady. A function
    // outside a cluster is refused in one case, when the first-cluster test is true and the
    // permission is not given.
    if (CurrentImage.Functions[n].Flags & FLAG_CLUSTER_MEMBER)
        enabled = (n & ~3) == 0 || (permitted && first);
    else
        enabled = !first || permitted;
    BN_Teach->setEnabled(enabled);
}

void TDlg_ManualX::FormClose()
{
    // The trace is stopped whether or not a step is running; the stop command for a step goes out
    // only if StepState says that one is. A step of either kind counts, 1 from the mouse or 2 from
    // a key or click.
    BN_Trc_StopTraceClick();
    // A step still running when the window closes is stopped.
    if (StepState != 0) {
        QueueStepStop();
        StepState = 0;
        ShowStepEnded();
    }
}

// ---- commands ----

namespace {

// The single-scan fields, each first brought into its range.
TSingleScan ReadSingleScan(TDlg_ManualX* d)
{
    // EB_Angle is checked here although the structure has no place for it: the Go Pos and Go Back
    // handlers read that field themselves afterwards and depend on this check.
    for (TExtendEdit* e : {d->EB_TS_ObjectAngle, d->EB_TS_Angle, d->EB_TS_Tolerance, d->EB_Angle}) e->CheckRange();
    TSingleScan s;
    // Passed on as -1 when no mode is selected, which happens if the header's default does not fit
    // the list; the intensity index below behaves the same way.
    s.ModeIndex = d->CB_TS_Mode->currentIndex();
    s.ObjectAngle = d->EB_TS_ObjectAngle->GetValue();
    s.TeachAngle = d->EB_TS_Angle->GetValue();
    s.Tolerance = d->EB_TS_Tolerance->GetValue();
    s.IntensityIndex = d->CB_TS_Intensity->currentIndex();
    return s;
}

}  // namespace

void TDlg_ManualX::BN_S_StartClick() { QueueSingleScan(ReadSingleScan(this)); }

void TDlg_ManualX::BN_S_TeachClick() { QueueSingleScanTeach(ReadSingleScan(this)); }

void TDlg_ManualX::BN_GoPosClick()
{
    // Has to come before EB_Angle is read, because it brings that field into its range. Reading
    // the angle first could send a value the user typed beyond the limits.
    const TSingleScan s = ReadSingleScan(this);
    QueueGoPosition(s, EB_Angle->GetValue(), 2);
}

void TDlg_ManualX::BN_GoBackClick()
{
    const TSingleScan s = ReadSingleScan(this);
    // Differs from Go Pos in the last argument alone, 3 here against 2 there; both take the same
    // target field and the same scan settings.
    QueueGoPosition(s, EB_Angle->GetValue(), 3);
}

void TDlg_ManualX::BN_StopClick() { QueueStopCommand(); }

void TDlg_ManualX::BN_M_StopClick() { BN_StopClick(); }

void TDlg_ManualX::BN_KO_ResetClick()
{
    // The latch is cleared along with the mark. If StatusLamps.Ko is still set at the next I/O
    // drawing, the mark therefore appears again, and the user sees that the KO persists.
    KoResetShown = 0;
    P_KO_Reset->setVisible(false);
    QueueKoResetCommand();
}

void TDlg_ManualX::BN_STARTClick() { QueueStartFunction(GetRowFunctionNumber(STG_FuncTab->currentRow())); }

// Uses the row of the monitoring list, the same one by which STG_FuncTabClick enables or disables
// this button. Taking the trace list's row would bypass that decision.
void TDlg_ManualX::BN_TeachClick() { QueueTeachFunction(GetRowFunctionNumber(STG_FuncTab->currentRow())); }

// The trace page has a selection of its own, which can differ from the one in the monitoring list.
void TDlg_ManualX::BN_Trc_StartClick() { QueueStartFunction(GetRowFunctionNumber(STG_Trc_FuncTab->currentRow())); }

// ---- jogging ----

void TDlg_ManualX::TraceLine(const char* line) { M_Test->appendPlainText(QString::fromLatin1(line)); }

void TDlg_ManualX::StartStep(QObject* sender, int state, const char* tracePos, const char* traceNeg)
{
    // The callers have checked that no step is running. The state is set first, so a further
    // press, click or key finds it non-zero and starts nothing; 1 stands for a mouse press, 2 for
    // a key or a click.
    StepState = state;
    auto* button = static_cast<QPushButton*>(sender);
    button->setProperty("brushColor", clGreen);
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, ColorToQColor(clGreen, pal));
    button->setPalette(pal);
    // Everything below depends on the direction: the log text, the mark that is shown and the
    // queued command. The sender has to be one of the two step buttons, since anything other than
    // BN_StepPos counts as step -.
    StepDirection = sender == BN_StepPos ? 1 : 0;
    if (tracePos) TraceLine(StepDirection == 1 ? tracePos : traceNeg);
    (StepDirection == 1 ? P_StepPos : P_StepNeg)->setVisible(true);
    QueueStepCommand(EB_StepSpeed->GetValue(), StepDirection);
}

void TDlg_ManualX::BN_StepPosMouseDown(QObject* sender)
{
    // Set even when a step is already running. If a key started a step and the mouse is then
    // pressed, no second step begins, the click at the release is ignored, and the release ends
    // the step.
    StepHeld = 1;
    if (StepState != 0) return;
    StartStep(sender, 1, nullptr, nullptr);
}

void TDlg_ManualX::BN_StepPosMouseUp(QObject* /*sender*/)
{
    StepHeld = 0;
    // A release with no step running queues no stop command. Otherwise the step ends whichever
    // button or key started it, which is why the sender is not looked at.
    if (StepState == 0) return;
    StepState = 0;
    ShowStepEnded();
    QueueStepStop();
}

void TDlg_ManualX::ShowStepEnded()
{
    // The step may have been started on the other button than the one that ends it.
    for (QPushButton* button : {static_cast<QPushButton*>(BN_StepPos), static_cast<QPushButton*>(BN_StepNeg)}) {
        // Undoes the two colour changes of StartStep, the property and the palette; the empty
        // palette removes the green override. StepState is not changed and no command is queued
        // here, so a caller that ends a step has to do both itself.
        button->setProperty("brushColor", clBtnFace);
        button->setPalette(QPalette());
    }
    P_StepPos->setVisible(false);
    P_StepNeg->setVisible(false);
}

void TDlg_ManualX::BN_StepPosClick(QObject* sender)
{
    TraceLine("BN_StepPosClick-Event");
    // A click that belongs to a mouse press finds StepHeld at 1 and is dropped. What gets through
    // is a click with no press before it and no step running, and it starts a step with state 2.
    if (StepHeld != 0 || StepState != 0) return;
    StartStep(sender, 2, "Kbd-Tipp-Start-positiv", "Kbd-Tipp-Start-negativ");
}

void TDlg_ManualX::BN_StepNegKeyDown(QObject* sender, Qt::KeyboardModifiers shift, int key, bool repeated)
{
    TraceLine("BN_StepNegKeyDown-Event");
    // Keys pressed during a step end here, before the checks on the key, and leave the running
    // step and StepHeld untouched.
    if (StepState != 0) return;
    // Only the first press of an ordinary key with no modifier held (the keypad's aside) starts a
    // step: not a modifier or lock key itself, not a key that leaves the window or moves the
    // focus, and not the auto-repeat of a key that was already held down when the focus came to
    // the button.
    if (!PlainKey(int(shift)) || repeated || ModifierKey(key) || LeavingKey(key)) return;
    // A mouse release on a step button ends whatever step is running, so a key step begun while a
    // mouse button is down could be cut short by that release.
    if (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) return;
    // A key step sets the same mark as a mouse press, so that a click arriving meanwhile does not
    // start another step. It is set after the checks, because a rejected key must not block later
    // clicks.
    StepHeld = 1;
    StartStep(sender, 2, "Keyboard-Tipp-Start-positiv", "Keyboard-Tipp-Start-negativ");
}
